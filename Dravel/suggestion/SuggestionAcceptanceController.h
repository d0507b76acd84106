#pragma once

// The accept road. An accept key takes the next chunk of the suggestion on
// screen (a word or a phrase), all of it (the full-accept key, or a second
// press of Tab within the double-tap window) or, for a typo correction, the
// corrected word; Tab may instead be left to the host in a single-line
// field, and a key that finds nothing to take passes through to the host.
// After the insertion the rest of the suggestion stays on screen, or the
// pipeline goes on with what comes next: the prepared continuation, the
// post-acceptance generation and the host-publication poll. The accept key
// is watched for a moment after the last chunk (the post-exhaustion window).
// Typo corrections are offered, accepted or applied automatically here, and
// a replacement is checked against the field once the host published it.
//
// Owns the double-tap state, the post-exhaustion window, the time and tail
// of the last acceptance, the running total of accepted words, the chunk
// refresh and the replacement check. Reaches the rest of the pipeline through
// SuggestionAcceptanceHost. Main thread.

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/DoubleTapAcceptanceState.h"
#include "Dravel/session/PostExhaustionAcceptanceWindow.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/WorkTicket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// What the accept road needs of the pipeline around it. The coordinator
// implements it.
class SuggestionAcceptanceHost {
public:
    virtual ~SuggestionAcceptanceHost() = default;

    // ---- The pipeline's state ------------------------------------------------------
    virtual std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const = 0;
    virtual std::uint64_t latestWorkID() const = 0;
    virtual std::optional<std::uint64_t> latestGenerationNumber() const = 0;
    virtual void noteGeneration(std::uint64_t generation) = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    virtual void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                          std::string_view message) = 0;

    // ---- Ending and restarting work -----------------------------------------------
    virtual void cancelInFlightWork(bool preservingContinuation) = 0;
    virtual void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) = 0;
    virtual void reconcileActiveSession(const FocusSnapshot& snapshot) = 0;
    virtual void scheduleSuggestion(std::chrono::milliseconds elapsed) = 0;
    // Lets a screen excerpt that outlived its lifetime expire before
    // anything is inserted.
    virtual void expireStaleScreenExcerpt(const FocusedInputSnapshot& input) = 0;

    // ---- Work ahead of the host ----------------------------------------------------
    virtual bool hasPreparedContinuation() const = 0;
    virtual void prepareContinuation(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext) = 0;
    virtual bool commitPreparedContinuation(const ActiveSuggestionSession& session) = 0;
    // Drops the prepared continuation without cancelling its generation;
    // whether there was one.
    virtual bool discardPreparedContinuation() = 0;
    virtual void startPostAcceptanceGeneration(const FocusedInputSnapshot& in, const std::string& insertedText) = 0;
    virtual void startHostPublishPoll(bool awaitingContinuation) = 0;
};

class SuggestionAcceptanceController {
public:
    // The services the accept road works with. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionOverlayBridge& overlay;
        SuggestionInserting& inserter;
        SuggestionInputMonitoring& inputMonitor;
        const TrailingWordReading& wordReader;
        SuggestionQualityMetricsStoring& qualityMetrics;
        platform::UserDefaults& userDefaults;
    };

    SuggestionAcceptanceController(Services services, SuggestionAcceptanceHost& host);
    ~SuggestionAcceptanceController();
    SuggestionAcceptanceController(const SuggestionAcceptanceController&) = delete;
    SuggestionAcceptanceController& operator=(const SuggestionAcceptanceController&) = delete;

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // ---- Keys ------------------------------------------------------------------------
    // Tab (or the configured accept-word key): the next chunk, the rest on a
    // double press, or the key left to the host. Whether the key was taken.
    bool handleAcceptWordKey(const CapturedInputEvent& event);
    // The full-accept key: everything visible.
    bool handleFullAcceptKey(const CapturedInputEvent& event);
    // Any other key ends a double press.
    void forgetDoubleTap() { doubleTapAcceptanceState_.clear(); }
    // Whether the post-exhaustion window keeps the accept key watched.
    bool isWatchingAcceptKey() const { return postExhaustionWindow_.isOpen(); }

    // ---- Post-exhaustion window -------------------------------------------------------
    void closePostExhaustionWindow();
    // The overlay showed or hid.
    void overlayVisibilityChanged(bool visible);
    const PostExhaustionAcceptanceState& postExhaustionState() const { return postExhaustionWindow_.state(); }

    // ---- Typo corrections ----------------------------------------------------------------
    // Shows `correction` for the misspelled word before the caret.
    void offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                             const FocusedInputSnapshot& rawContext, std::uint64_t workID);
    // Replaces the misspelled word just ended by a space.
    void autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                         const FocusedInputSnapshot& rawContext, std::uint64_t workID);
    bool acceptTypoCorrection(const ActiveSuggestionSession& session, const std::string& keyLabel,
                              const FocusedInputSnapshot& rawContext);

    // ---- What the last acceptance left --------------------------------------------------
    // When the last insertion was made.
    std::optional<platform::MonotonicTime> lastAcceptanceAt() const { return lastAcceptanceAt_; }
    // The final chunk accepted last, which a regeneration must not echo.
    const std::optional<AcceptedSuggestionTail>& lastAcceptedTail() const { return lastAcceptedTail_; }
    std::optional<AcceptedSuggestionTail> takeLastAcceptedTail();
    void forgetLastAcceptedTail() { lastAcceptedTail_.reset(); }
    // Words accepted with an accept key, across launches.
    platform::Published<std::int64_t>& acceptedWordCount() { return acceptedWordCount_; }

private:
    // What an accept key asks to accept.
    enum class Extent { nextChunk, entireSuggestion };
    struct Request {
        Extent extent = Extent::nextChunk;
        std::string keyLabel = "Tab";  // "Tab", "double-tap" or "full-accept"
        // Keys struck after it already reached the host: its text now says
        // nothing about the moment the key went down.
        bool laterKeysDelivered = false;
    };
    // The field as a replacement (a typo correction) should leave it, checked
    // once the host has published the edit.
    struct ReplacementCheck {
        HostPublishBaseline baseline;
        std::string elementIdentifier;
        std::string expectedPrecedingText;
    };

    bool routeAcceptWordKey(bool isAutorepeat, bool isPlainTab, bool laterKeysDelivered);
    bool handleAcceptKey(const Request& request);
    bool isSingleLineFieldForTab() const;
    void passAcceptKeyThrough(const std::string& reason);
    bool commitAcceptance(const SuggestionAcceptancePreparation& preparation, const FocusedInputSnapshot& snapshot,
                          const std::string& keyLabel);
    std::string insertionText(const std::string& acceptedText, const std::string& chunk,
                              const ActiveSuggestionSession& session) const;
    void recordAcceptedChunk(const std::string& chunk, const ActiveSuggestionSession& session);
    void addAcceptedWords(std::string_view text);
    void scheduleChunkRefresh();
    void armPostExhaustionWindow();
    void finishAcceptedCorrection(const std::string& insertedText, const std::string& keyLabel, std::uint64_t workID,
                                  const ActiveSuggestionSession& session);
    void beginReplacementCheck(const FocusedInputSnapshot& before, const FocusedInputSnapshot& expected);
    void replacementCheckTick(platform::WorkTicket::Ticket check, std::int64_t elapsedMilliseconds);


    Services s_;
    SuggestionAcceptanceHost& host_;
    SuggestionSettingsSnapshot settings_;
    PostExhaustionAcceptanceWindow postExhaustionWindow_;
    DoubleTapAcceptanceState doubleTapAcceptanceState_;
    std::optional<platform::MonotonicTime> lastAcceptanceAt_;
    std::optional<AcceptedSuggestionTail> lastAcceptedTail_;
    platform::Published<std::int64_t> acceptedWordCount_;
    std::optional<ReplacementCheck> replacementCheck_;
    platform::WorkTicket replacementCheckTicket_;
    platform::TimerHandle chunkRefreshTimer_;
    platform::TimerHandle replacementCheckTimer_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
