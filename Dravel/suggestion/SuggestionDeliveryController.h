#pragma once

// From an engine's answer to the ghost text: the final result waits for a
// pause in typing, is dropped when it is stale, meets selected text or echoes
// the chunk just accepted, settles a speculative bet, passes the output
// guard and becomes the session on screen (kept in the anchor cache, with
// its continuation prepared). Streamed partials are queued, drained on the
// next turn of the run loop and shown as they grow, delayed while a word is
// being typed. Owns the streaming state and the delayed stream
// presentation. Reaches the rest of the pipeline through
// SuggestionDeliveryHost. Main thread.

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/session/SuggestionStreamingState.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/SuggestionWorkAhead.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What result delivery needs of the pipeline around it. The coordinator
// implements it.
class SuggestionDeliveryHost {
public:
    virtual ~SuggestionDeliveryHost() = default;

    // ---- The pipeline's state ------------------------------------------------------
    virtual std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const = 0;
    virtual void disablePredictions(const std::string& reason) = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    virtual bool isDebugMode() const = 0;
    virtual void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                          std::string_view message, const std::optional<std::string>& prompt,
                          const std::optional<std::string>& rawOutput,
                          const std::optional<std::string>& normalizedOutput) = 0;
    virtual void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) = 0;
    virtual void scheduleSuggestion(std::chrono::milliseconds elapsed) = 0;
    virtual void holdForHostMarkedText() = 0;

    // ---- The request ----------------------------------------------------------------------
    virtual std::optional<std::uint64_t> latestGenerationNumber() const = 0;
    virtual void noteGeneration(std::uint64_t generation) = 0;
    // The text before the caret the latest request was built for.
    virtual const std::optional<std::string>& latestRequestPrecedingText() const = 0;

    // ---- Work ahead of the host ----------------------------------------------------
    virtual SuggestionWorkAhead::BetOutcome settleBet(const SuggestionResult& result, std::uint64_t workID,
                                                      const FocusedInputContext& live) = 0;
    virtual std::optional<SuggestionResult> rebasedPartial(const SuggestionResult& partial,
                                                           const FocusedInputSnapshot& snapshot,
                                                           const FocusedInputContext& context) const = 0;
    virtual void allowPrefetch() = 0;
    virtual void prepareContinuation(const ActiveSuggestionSession& session,
                                     const FocusedInputSnapshot& rawContext) = 0;

    // ---- Acceptance -----------------------------------------------------------------
    virtual std::optional<AcceptedSuggestionTail> takeLastAcceptedTail() = 0;
    // The follow-up suggestion is adopted: the accept key is watched for it alone.
    virtual void closePostExhaustionWindow() = 0;
};

class SuggestionDeliveryController {
public:
    // The services delivery works with. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionScheduler& scheduler;
        SuggestionOutputGuard& outputGuard;
        SuggestionOverlayBridge& overlay;
        SuggestionQualityMetricsStoring& qualityMetrics;
        SuggestionAnchorCache& anchorCache;
    };

    SuggestionDeliveryController(Services services, SuggestionDeliveryHost& host);
    ~SuggestionDeliveryController();
    SuggestionDeliveryController(const SuggestionDeliveryController&) = delete;
    SuggestionDeliveryController& operator=(const SuggestionDeliveryController&) = delete;

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // ---- Final results ---------------------------------------------------------------------
    void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID);
    void handleGenerationFailure(const std::string& message, std::uint64_t workID);
    // Takes the stamped context over: the session shown keeps it.
    void applyGeneratedSuggestion(const SuggestionResult& result, std::uint64_t workID, FocusedInputContext context,
                                  const FocusedInputSnapshot& rawContext);
    // Waits out the typing-cadence delay of the focused field, then tells
    // whether the work is still current.
    void waitForTypingPause(std::uint64_t workID, platform::OnceCallback<void(bool stillCurrent)> then);

    // ---- Streaming -----------------------------------------------------------------------------
    void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID);
    void applyStreamedPartial(const SuggestionResult& partial, std::uint64_t workID);
    // A new generation streams: nothing of an earlier one is pending.
    void beginStreaming();
    // The suggestion is cleared: the stream is over and nothing of it shows.
    void endStreaming();
    void cancelDelayedPresentation();
    // Forgets the streamed text on screen and any delayed presentation of it.
    void forgetStreamedPresentation();
    // The text on screen after the user typed part of it.
    void noteRenderedText(std::string text) { streaming_.renderedText = std::move(text); }

private:
    void continueDelivery(const SuggestionResult& result, std::uint64_t workID);
    void drainPendingPartial();
    void handleEmptyResult(const SuggestionResult& result, std::uint64_t workID);
    // What the overlay says when a result brings no text: the output
    // filter's reason when it withheld the text, else an empty continuation.
    static SuggestionOverlayBridge::HideReason emptyResultHideReason(const std::optional<std::string>& suppressionReason);
    void dropSuggestion(SuggestionOverlayBridge::HideReason hideReason, std::string_view counter, std::uint64_t workID,
                        const SuggestionResult& result, std::string_view stage, std::string_view message);
    void logResultStage(std::string_view stage, std::uint64_t workID, const SuggestionResult& result,
                        std::string_view message);

    Services s_;
    SuggestionDeliveryHost& host_;
    SuggestionSettingsSnapshot settings_;
    SuggestionStreamingState streaming_;
    platform::TimerHandle delayedStreamPresentation_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
