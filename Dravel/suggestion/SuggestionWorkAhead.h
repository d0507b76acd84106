#pragma once

// Working ahead of the host application. The host publishes an edit some
// milliseconds after the key that made it; meanwhile the pipeline
//   - speculates: a request against the text the host is expected to publish
//     after a typed character or an accepted chunk, kept as a bet that the
//     host-publication poll settles once the host has published;
//   - polls for the host's publication, and schedules a suggestion when the
//     host published (or gives up after 400 ms);
//   - predicts while typing: a running generation survives typed characters
//     that continue it, and its answer is rebased onto the published text;
//   - prepares the continuation that follows a suggestion's last word or a
//     typo correction, shown once the host published the accepted text;
//   - prefetches the continuation of a short suggestion tail into the
//     anchor cache.
// Whether any of it may run is the WorkAheadPolicy's decision. Owns the
// speculative bet, the prepared continuation with its work controller and
// generation, the prefetch flag, the poll generation and the timers of all
// these, and the TypingPredictionController that predicts while typing. Reaches the rest of the pipeline through
// SuggestionWorkAheadHost. Main thread.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/prompt/CompletionSeamGuard.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/SpeculativeBet.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/SuggestionWorkController.h"
#include "Dravel/suggestion/TypingPredictionCandidate.h"
#include "Dravel/suggestion/TypingPredictionController.h"
#include "Dravel/suggestion/WorkAheadPolicy.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What working ahead needs of the pipeline around it. The coordinator
// implements it.
class SuggestionWorkAheadHost {
public:
    virtual ~SuggestionWorkAheadHost() = default;

    // ---- The pipeline's state ------------------------------------------------------
    virtual std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const = 0;
    virtual void disablePredictions(const std::string& reason) = 0;
    virtual std::optional<std::uint64_t> latestGenerationNumber() const = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    virtual void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                          std::string_view message) = 0;

    // ---- Ending and restarting work -----------------------------------------------
    virtual void cancelInFlightWork(bool preservingContinuation) = 0;
    virtual void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) = 0;
    virtual void hideSuggestion(SuggestionOverlayBridge::HideReason reason) = 0;
    virtual void scheduleSuggestion(std::chrono::milliseconds elapsed) = 0;
    virtual void reconcileActiveSession(const FocusSnapshot& snapshot) = 0;
    virtual void closePostExhaustionWindow() = 0;

    // ---- Requests and results -------------------------------------------------------
    // A request for a stamped context, with the clipboard text of
    // `clipboardField` and, where screen recording is granted, the screen
    // excerpt for `excerptContext`.
    virtual SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped,
                                                      const FocusedInputSnapshot& clipboardField,
                                                      const FocusedInputContext& excerptContext) = 0;
    // Bets on the expected field and starts generating for it.
    virtual void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message) = 0;
    virtual void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) = 0;
    virtual void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) = 0;
    // Forgets the streamed text on screen and any delayed presentation of it.
    virtual void forgetStreamedPresentation() = 0;
    // Keeps a suggestion for the text before the caret of a field.
    virtual void rememberAnchoredSuggestion(std::uint64_t identityKey, const std::string& precedingText,
                                            const std::string& suggestion) = 0;
};

class SuggestionWorkAhead {
public:
    // The services working ahead uses. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionScheduler& scheduler;
        SuggestionGenerating& engine;
        SuggestionOutputGuard& outputGuard;
        const TrailingWordReading& wordReader;
        platform::UserDefaults& userDefaults;
    };

    SuggestionWorkAhead(Services services, SuggestionWorkAheadHost& host);
    ~SuggestionWorkAhead();
    SuggestionWorkAhead(const SuggestionWorkAhead&) = delete;
    SuggestionWorkAhead& operator=(const SuggestionWorkAhead&) = delete;

    void useSettings(const SuggestionSettingsSnapshot& settings) { policy_.useSettings(settings); }
    const WorkAheadPolicy& policy() const { return policy_; }

    // ---- Whole-pipeline resets ---------------------------------------------------------
    // In-flight work ends: the typing prediction, the bet and the poll, and
    // the prepared continuation unless it is preserved.
    void cancel(bool preservingContinuation);
    // A new suggestion is scheduled: nothing prepared before carries over.
    void clearForNewSchedule();
    // Whether anything is prepared or predicted.
    bool hasWorkAhead() const { return preparedContinuation_.has_value() || typing_.typingPrediction().has_value(); }

    // ---- Speculative generation ------------------------------------------------------------
    void startPostAcceptanceGeneration(const FocusedInputSnapshot& in, const std::string& insertedText);
    void speculateOnTypedCharacter(const CapturedInputEvent& event,
                                   const std::optional<ActiveSuggestionSession>& session);
    void startTypedCharacterGeneration(const std::string& typed, const FocusedInputSnapshot& in,
                                       const std::optional<std::string>& expectedPrecedingText);
    // No work ahead may reach the engine for this field now.
    bool speculationForbidden(const FocusedInputSnapshot& field) const;
    const SpeculativeBet& speculativeBet() const { return speculativeBet_; }
    void betOn(const FocusedInputContext& expected) { speculativeBet_ = SpeculativeBet::awaitingPublish(expected); }
    // A result meets the bet: won (the host published what was expected),
    // parked until the host publishes, or not the bet's concern.
    enum class BetOutcome { won, parked, none };
    BetOutcome settleBet(const SuggestionResult& result, std::uint64_t workID, const FocusedInputContext& live);

    // ---- Host-publication poll -----------------------------------------------------------------
    void startHostPublishPoll(bool awaitingContinuation);
    void hostPublishPollTick(const HostPublishBaseline& preEdit, platform::MonotonicTime startedAt,
                             std::uint64_t generation, platform::Duration elapsed);
    std::uint64_t hostPublishPollGeneration() const { return hostPublishPollGeneration_; }
    // A running poll stops.
    void stopHostPublishPoll();
    // Keys typed in a burst can reach the host's text in several steps: the
    // poll hands the field on at the first, and a later step comes with no
    // key of its own. For a while after the hand-over, text the host
    // publishes anew in that field is scheduled for as the key's would have
    // been. Whether it was.
    bool scheduleForLatePublication(const FocusedInputSnapshot& published);
    // Keys typed while the field could not be read (it was unsupported or
    // predictions were off for it); the field they went into is unknown.
    void noteKeyTypedUnread();
    // Whether keys typed a moment ago went, as far as can be told, into
    // `field`, which the program sees as a new focus session: it is the
    // element they were seen in (read again with another role or frame), or
    // they never showed in the field the program followed then.
    bool keysWentInto(const FocusedInputSnapshot& field) const;
    // Keys typed a moment ago while the field could not be read: within the
    // focus session they were typed in, the field they went into.
    bool hasUnreadKeys() const;
    // Schedules a request for `field` as the typed keys' own, and watches it
    // for later publication.
    void resumeTypingIn(const FocusedInputSnapshot& field);

    // ---- Prepared continuation ---------------------------------------------------------------------
    void prepareContinuation(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext);
    bool commitPreparedContinuation(const ActiveSuggestionSession& session);
    bool presentPreparedContinuationIfPublished();
    const std::optional<PreparedContinuation>& preparedContinuation() const { return preparedContinuation_; }
    // Drops the prepared continuation, leaving a running generation of it to
    // be ignored.
    void forgetPreparedContinuation();
    // The same, when there is one; whether there was.
    bool discardPreparedContinuation();
    // Drops a prepared continuation whose source field is not `input`'s.
    void discardPreparedContinuationOutside(const FocusedInputSnapshot& input);
    // Whether a used-up session leaves a continuation that goes on.
    bool continuationOutlivesSession() const;
    SuggestionWorkController& continuationWorkController() { return continuationWorkController_; }

    // ---- Anchor prefetch ------------------------------------------------------------------------------
    void prefetchContinuation(const ActiveSuggestionSession& after, const FocusedInputSnapshot& rawContext);
    // A new suggestion on screen may be prefetched after again.
    void allowPrefetch() { hasPrefetchedContinuation_ = false; }

    // ---- Typing prediction -----------------------------------------------------------------------------
    TypingPredictionController& typing() { return typing_; }
    const TypingPredictionController& typing() const { return typing_; }

    // A streamed partial rebased onto the live field, by the typing
    // prediction or the speculative bet; none when it does not fit.
    std::optional<SuggestionResult> rebasedPartial(const SuggestionResult& partial, const FocusedInputSnapshot& snapshot,
                                                   const FocusedInputContext& context) const;

    void logSpeculationMiss(const FocusedInputContext& expected, const FocusedInputSnapshot& published);

private:
    bool speculativePrefetchDisabled() const { return policy_.speculativePrefetchDisabled(); }
    void validateSpeculation(const std::optional<FocusedInputSnapshot>& against,
                             platform::MonotonicTime startedAt);
    void watchForLatePublication(const std::optional<FocusedInputSnapshot>& handedOver);
    std::optional<bool> continuationPublication(const SuggestionContinuationPlan& plan,
                                                const FocusedInputSnapshot& in) const;
    void runContinuationWork(const SuggestionRequest& request, const FocusedInputContext& requestContext,
                             std::uint64_t workID);
    void finishContinuationWork(const SuggestionGenerationOutcome& outcome, const FocusedInputContext& requestContext,
                                std::uint64_t workID);
    void dropPreparedContinuation();
    void abandonPreparedContinuation();
    void applyContinuationAnswer();
    void dropPreparedContinuationAndReschedule();
    void presentReadyContinuation(const PreparedContinuation& continuation, const std::string& text, double latency,
                                  std::uint64_t workID);
    // Whole milliseconds from `start` to now; none when the clock has not moved on.
    std::chrono::milliseconds elapsedSince(platform::MonotonicTime start) const;

    Services s_;
    SuggestionWorkAheadHost& host_;
    WorkAheadPolicy policy_;
    platform::Logger log_;

    // ---- Speculation and the poll ----
    SpeculativeBet speculativeBet_;
    std::uint64_t hostPublishPollGeneration_ = 0;
    platform::TimerHandle firstHostPublishTickTimer_;
    platform::TimerHandle hostPublishPollTimer_;
    // The field as the last poll handed it on, and until when a later
    // publication in it counts as the keys' own.
    FocusedInputSnapshot handedOver_;
    std::optional<platform::MonotonicTime> latePublicationDeadline_;
    // The last keys typed: when, the element the program followed then
    // (empty when it could not read one), and whether that field showed them.
    struct TypedKeys {
        platform::MonotonicTime at;
        std::string element;
        bool shown = false;
    };
    std::optional<TypedKeys> typedKeys_;
    void noteKeysTyped(std::string_view element);
    bool typedKeysRecent() const;
    // ---- Prepared continuation and prefetch ----
    SuggestionWorkController continuationWorkController_;
    platform::CancellationToken continuationGeneration_;
    std::optional<PreparedContinuation> preparedContinuation_;
    bool hasPrefetchedContinuation_ = false;
    // ---- Typing prediction ----
    TypingPredictionController typing_;

    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
