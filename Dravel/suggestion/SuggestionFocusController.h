#pragma once

// The focused field and the suggestion on screen. Every focus snapshot is
// checked for flicker (a blocked read between two supported ones), for the
// host's own inline text (held until the host commits or drops it), for the
// availability of predictions and for a change of field; then the session on
// screen is reconciled with what the host published: advanced by the text
// that consumed it, ended when used up, invalidated when the field
// contradicts it. Typed characters that continue the suggestion advance it
// the same way. Owns the capability flicker gate and the host inline-text
// hold. Reaches the rest of the pipeline through SuggestionFocusHost. Main
// thread.

#include "Dravel/focus/FocusCapabilityFlickerGate.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What the focus road needs of the pipeline around it. The coordinator
// implements it.
class SuggestionFocusHost {
public:
    virtual ~SuggestionFocusHost() = default;

    // ---- The pipeline's state ------------------------------------------------------
    virtual std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const = 0;
    virtual void disablePredictions(const std::string& reason, bool preservingVisualContext) = 0;
    // Follows the focus with the screen context where it may be captured.
    virtual void updateVisualContext(const FocusSnapshot& snapshot) = 0;
    virtual const SuggestionPipelinePhase& phase() const = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    virtual std::uint64_t latestWorkID() const = 0;
    virtual std::optional<std::uint64_t> latestGenerationNumber() const = 0;
    virtual void noteGeneration(std::uint64_t generation) = 0;
    virtual void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                          std::string_view message) = 0;

    // ---- Ending and restarting work -----------------------------------------------
    virtual void cancelInFlightWork(bool preservingContinuation) = 0;
    virtual void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) = 0;
    virtual void scheduleEngineCacheReset() = 0;
    // Forgets what was remembered for the field: the anchored suggestions
    // and the clipboard text.
    virtual void forgetFieldMemory() = 0;
    virtual void cancelDeferredScreenContextRetirement() = 0;
    virtual void scheduleSuggestion(std::chrono::milliseconds elapsed) = 0;
    virtual void prewarmFor(const FocusedInputSnapshot& input) = 0;
    // The text on screen after the user typed part of it.
    virtual void noteRenderedText(std::string text) = 0;
    // When the last insertion was made.
    virtual std::optional<platform::MonotonicTime> lastAcceptanceAt() const = 0;

    // ---- Work ahead of the host ----------------------------------------------------
    virtual void discardPreparedContinuationOutside(const FocusedInputSnapshot& input) = 0;
    virtual bool typingPredictionCarriesOver(const FocusedInputSnapshot& with) const = 0;
    // A running typing prediction that the field no longer matches.
    virtual bool typingPredictionContradicts(const FocusedInputSnapshot& input) const = 0;
    virtual void restartTypingPrediction(const std::string& reason) = 0;
    virtual bool retainTypingPrediction(const std::string& typedText) = 0;
    virtual bool commitPreparedContinuation(const ActiveSuggestionSession& session) = 0;
    virtual bool continuationOutlivesSession() const = 0;
    virtual void prefetchContinuation(const ActiveSuggestionSession& after, const FocusedInputSnapshot& rawContext) = 0;
    virtual void startHostPublishPoll(bool awaitingContinuation) = 0;
    // Text the host published late for keys typed just before; whether a
    // request was scheduled for it.
    virtual bool scheduleForLatePublication(const FocusedInputSnapshot& published) = 0;
    // Keys typed a moment ago, and the field they went into.
    virtual bool keysWentInto(const FocusedInputSnapshot& field) const = 0;
    virtual bool hasUnreadKeys() const = 0;
    virtual void resumeTypingIn(const FocusedInputSnapshot& field) = 0;
};

class SuggestionFocusController {
public:
    // The services the focus road works with. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionOverlayBridge& overlay;
        const TrailingWordReading& wordReader;
        SuggestionAnchorCache& anchorCache;
    };

    SuggestionFocusController(Services services, SuggestionFocusHost& host);

    // ---- Focus snapshots ----------------------------------------------------------------
    void handleFocusSnapshotChange(const FocusSnapshot& snapshot);
    void reconcileFocusSnapshot(const FocusSnapshot& snapshot);
    // The session on screen against the field as the snapshot shows it.
    void reconcileActiveSession(const FocusSnapshot& snapshot);
    // At start: the field focused before then was never seen as a new one,
    // so it becomes the reference field and the engine prepares for it, as
    // for every field focused later.
    void adoptFieldFocusedAtStart(const FocusSnapshot& snapshot);

    // ---- Host inline-text hold ------------------------------------------------------------
    bool isHoldingForHostMarkedText() const { return isHoldingForHostMarkedText_; }
    // Holds, or releases a hold, for the host's inline text; whether it holds.
    bool updateHostMarkedTextHold(const FocusSnapshot& snapshot);
    void holdForHostMarkedText();

    // ---- Typed-match advance and invalidation -------------------------------------------------
    bool advanceByTypedMatch(const std::string& typed, const ActiveSuggestionSession& session);
    void endUsedUpSession(SuggestionOverlayBridge::HideReason hideReason, bool scheduleNext, bool viaHostPublishPoll,
                          std::string_view stage, std::string_view message);
    void invalidateActiveSuggestion(std::string_view reason, bool clearDiagnostics);

private:
    // Asks for a request when the host published late what keys typed just
    // before make, or when keys typed a moment ago went into `input`, which
    // is the first field since predictions were shut down
    // (`firstFieldSinceShutdown`).
    void scheduleIfPublishedLate(const FocusedInputSnapshot& input, bool firstFieldSinceShutdown);
    void reconcileCorrectionSession(const ActiveSuggestionSession& session, const FocusSnapshot& snapshot);
    void applyReconciledSession(const FocusedInputContext& liveContext, const ActiveSuggestionSession& session,
                                std::optional<std::size_t> advancement);
    void logReconciliationMismatch(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext,
                                   std::string_view reason);
    bool isWaitingForHost() const;

    Services s_;
    SuggestionFocusHost& host_;
    platform::Logger log_;
    FocusCapabilityFlickerGate capabilityFlickerGate_;
    bool isHoldingForHostMarkedText_ = false;
};

}  // namespace dravel
