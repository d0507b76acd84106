#pragma once

// From a scheduled suggestion to a generation running in the engine: the
// debounce, the gates a request must pass (availability, a readable field,
// no secret, the host's own inline text, a word boundary), the typo
// intercept that hands a misspelled word to the acceptance controller, the
// restore of a suggestion kept in the anchor cache, the request with its
// clipboard, screen and history text, the speculative request against text
// the host is expected to publish, and the launch and run of the
// generation. Owns the latest request ID, the latest generation number and
// the text the latest request was built for. Reaches the rest of the
// pipeline through SuggestionRequestHost. Main thread.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/suggestion/SuggestionRequestBuilder.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/SuggestionTypoCheck.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dravel {

// What the request road needs of the pipeline around it. The coordinator
// implements it.
class SuggestionRequestHost {
public:
    virtual ~SuggestionRequestHost() = default;

    // ---- The pipeline's state ------------------------------------------------------
    virtual std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const = 0;
    virtual void disablePredictions(const std::string& reason) = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    virtual bool isDebugMode() const = 0;
    virtual void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                          std::string_view message, const std::optional<std::string>& prompt) = 0;
    virtual void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) = 0;
    virtual void reconcileActiveSession(const FocusSnapshot& snapshot) = 0;
    virtual void holdForHostMarkedText() = 0;

    // ---- Acceptance -----------------------------------------------------------------
    virtual void offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                                     const FocusedInputSnapshot& rawContext, std::uint64_t workID) = 0;
    virtual void autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                                 const FocusedInputSnapshot& rawContext, std::uint64_t workID) = 0;
    virtual const std::optional<AcceptedSuggestionTail>& lastAcceptedTail() const = 0;
    virtual void forgetLastAcceptedTail() = 0;

    // ---- Work ahead of the host ----------------------------------------------------
    virtual bool presentPreparedContinuationIfPublished() = 0;
    virtual void clearWorkAheadForNewSchedule() = 0;
    virtual void prepareContinuation(const ActiveSuggestionSession& session,
                                     const FocusedInputSnapshot& rawContext) = 0;
    virtual void beginTypingPrediction(const FocusedInputContext& context) = 0;
    virtual bool hasTypingPrediction() const = 0;
    virtual void clearTypingPrediction() = 0;
    virtual void betOn(const FocusedInputContext& expected) = 0;
    virtual void handlePartialResult(const SuggestionResult& partial, std::uint64_t workID, bool streamsToOverlay) = 0;
    virtual void handleFinalResult(const SuggestionResult& result, std::uint64_t workID) = 0;

    // ---- Delivery -------------------------------------------------------------------------
    // A new generation streams: nothing of an earlier one is pending.
    virtual void beginStreaming() = 0;
    virtual void handleGenerationFailure(const std::string& message, std::uint64_t workID) = 0;
};

class SuggestionRequestController {
public:
    // The services the request road works with. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionScheduler& scheduler;
        SuggestionGenerating& engine;
        SuggestionOutputGuard& outputGuard;
        SuggestionOverlayBridge& overlay;
        SuggestionRequestBuilder& builder;
        SuggestionAnchorCache& anchorCache;
        const SuggestionTypoCheck& typoCheck;
        platform::UserDefaults& userDefaults;
    };

    SuggestionRequestController(Services services, SuggestionRequestHost& host);
    ~SuggestionRequestController();
    SuggestionRequestController(const SuggestionRequestController&) = delete;
    SuggestionRequestController& operator=(const SuggestionRequestController&) = delete;

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // ---- Scheduling ----------------------------------------------------------------------
    // Debounces a new suggestion, `elapsed` after the edit that asks for it;
    // a prepared continuation the host published shows at once.
    void scheduleSuggestion(std::chrono::milliseconds elapsed);
    // The generation request that debounced work continues into once it is
    // still current and no engine-cache reset is pending.
    void runGenerationRequest(std::uint64_t workID);

    // ---- Speculation ----------------------------------------------------------------------
    // Bets on the expected field and starts generating for it.
    void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message);
    // Lets the engine prepare for a newly focused field once a pending
    // engine-cache reset has finished.
    void prewarmFor(const FocusedInputSnapshot& input);

    // ---- What was asked last ----------------------------------------------------------------
    const std::optional<std::uint64_t>& latestGenerationNumber() const { return latestGenerationNumber_; }
    void noteGeneration(std::uint64_t generation) { latestGenerationNumber_ = generation; }
    const std::optional<std::string>& latestRequestID() const { return latestRequestID_; }
    // The text before the caret the latest request was built for.
    const std::optional<std::string>& latestRequestPrecedingText() const { return latestRequestPrecedingText_; }
    void forgetRequestIdentity() {
        latestGenerationNumber_.reset();
        latestRequestID_.reset();
    }

private:
    void runScheduledWork(std::uint64_t workID);
    void refuseSecureField();
    bool allowsGeneration(const FocusedInputSnapshot& at, const FocusSnapshot& snapshot);
    bool interceptTypo(const FocusedInputSnapshot& in, std::uint64_t workID);
    bool restoreAnchoredSuggestion(const FocusedInputContext& context, std::uint64_t workID);
    // Takes the request over: the work keeps it.
    void launchGeneration(SuggestionRequest request, const FocusedInputContext& context, std::uint64_t workID);
    void runGeneration(const SuggestionRequest& request, std::uint64_t workID, bool streamsPartials,
                       bool streamsToOverlay, platform::CancellationToken cancellation);
    void noteRequest(const FocusedInputContext& context, const SuggestionRequest& request);

    Services s_;
    SuggestionRequestHost& host_;
    SuggestionSettingsSnapshot settings_;
    platform::Logger log_;
    std::optional<std::uint64_t> latestGenerationNumber_;
    std::optional<std::string> latestRequestID_;
    std::optional<std::string> latestRequestPrecedingText_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
