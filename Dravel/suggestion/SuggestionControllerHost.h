#pragma once

// The coordinator as its controllers see it: one adapter that implements
// every controller's host interface by routing the call to the coordinator's
// shared state and resets or to the controller that owns the answer.

#include "Dravel/suggestion/SuggestionAcceptanceController.h"
#include "Dravel/suggestion/SuggestionAvailabilityGate.h"
#include "Dravel/suggestion/SuggestionDeliveryController.h"
#include "Dravel/suggestion/SuggestionFocusController.h"
#include "Dravel/suggestion/SuggestionRequestController.h"
#include "Dravel/suggestion/SuggestionWorkAhead.h"

namespace dravel {

class SuggestionCoordinator;

class SuggestionControllerHost final : public SuggestionAcceptanceHost,
                                       public SuggestionWorkAheadHost,
                                       public SuggestionAvailabilityHost,
                                       public SuggestionRequestHost,
                                       public SuggestionDeliveryHost,
                                       public SuggestionFocusHost {
public:
    explicit SuggestionControllerHost(SuggestionCoordinator& coordinator) : c_(coordinator) {}

    std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const override;
    void disablePredictions(const std::string& reason) override;
    void disablePredictions(const std::string& reason, bool preservingVisualContext) override;
    const SuggestionPipelinePhase& phase() const override;
    void setPhase(SuggestionPipelinePhase phase) override;
    bool isDebugMode() const override;
    std::uint64_t latestWorkID() const override;
    std::optional<std::uint64_t> latestGenerationNumber() const override;
    void noteGeneration(std::uint64_t generation) override;
    const std::optional<std::string>& latestRequestPrecedingText() const override;
    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message) override;
    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message, const std::optional<std::string>& prompt) override;
    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message, const std::optional<std::string>& prompt,
                  const std::optional<std::string>& rawOutput,
                  const std::optional<std::string>& normalizedOutput) override;
    void cancelInFlightWork(bool preservingContinuation) override;
    void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) override;
    void scheduleEngineCacheReset() override;
    void forgetFieldMemory() override;
    void cancelDeferredScreenContextRetirement() override;
    void shutDownPipeline(const std::string& reason, bool stopsVisualContext) override;
    bool hasShownSuggestion() const override;
    void forgetOverlayInput() override;
    void hideSuggestion(SuggestionOverlayBridge::HideReason reason) override;
    void updateVisualContext(const FocusSnapshot& snapshot) override;
    void expireStaleScreenExcerpt(const FocusedInputSnapshot& input) override;
    void scheduleSuggestion(std::chrono::milliseconds elapsed) override;
    void prewarmFor(const FocusedInputSnapshot& input) override;
    void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message) override;
    SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped,
                                              const FocusedInputSnapshot& clipboardField,
                                              const FocusedInputContext& excerptContext) override;
    void reconcileActiveSession(const FocusSnapshot& snapshot) override;
    void holdForHostMarkedText() override;
    void beginStreaming() override;
    void handleGenerationFailure(const std::string& message, std::uint64_t workID) override;
    void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) override;
    void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) override;
    void forgetStreamedPresentation() override;
    void noteRenderedText(std::string text) override;
    void rememberAnchoredSuggestion(std::uint64_t identityKey, const std::string& precedingText,
                                    const std::string& suggestion) override;
    void offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                             const FocusedInputSnapshot& rawContext, std::uint64_t workID) override;
    void autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                         const FocusedInputSnapshot& rawContext, std::uint64_t workID) override;
    const std::optional<AcceptedSuggestionTail>& lastAcceptedTail() const override;
    void forgetLastAcceptedTail() override;
    std::optional<AcceptedSuggestionTail> takeLastAcceptedTail() override;
    void closePostExhaustionWindow() override;
    std::optional<platform::MonotonicTime> lastAcceptanceAt() const override;
    bool presentPreparedContinuationIfPublished() override;
    void clearWorkAheadForNewSchedule() override;
    bool hasPreparedContinuation() const override;
    void prepareContinuation(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext) override;
    bool commitPreparedContinuation(const ActiveSuggestionSession& session) override;
    bool discardPreparedContinuation() override;
    void discardPreparedContinuationOutside(const FocusedInputSnapshot& input) override;
    bool continuationOutlivesSession() const override;
    void prefetchContinuation(const ActiveSuggestionSession& after, const FocusedInputSnapshot& rawContext) override;
    void allowPrefetch() override;
    void startPostAcceptanceGeneration(const FocusedInputSnapshot& in, const std::string& insertedText) override;
    void startHostPublishPoll(bool awaitingContinuation) override;
    bool scheduleForLatePublication(const FocusedInputSnapshot& published) override;
    bool keysWentInto(const FocusedInputSnapshot& field) const override;
    bool hasUnreadKeys() const override;
    void resumeTypingIn(const FocusedInputSnapshot& field) override;
    void beginTypingPrediction(const FocusedInputContext& context) override;
    bool hasTypingPrediction() const override;
    void clearTypingPrediction() override;
    bool typingPredictionCarriesOver(const FocusedInputSnapshot& with) const override;
    bool typingPredictionContradicts(const FocusedInputSnapshot& input) const override;
    void restartTypingPrediction(const std::string& reason) override;
    bool retainTypingPrediction(const std::string& typedText) override;
    void betOn(const FocusedInputContext& expected) override;
    SuggestionWorkAhead::BetOutcome settleBet(const SuggestionResult& result, std::uint64_t workID,
                                              const FocusedInputContext& live) override;
    std::optional<SuggestionResult> rebasedPartial(const SuggestionResult& partial,
                                                   const FocusedInputSnapshot& snapshot,
                                                   const FocusedInputContext& context) const override;
    void handlePartialResult(const SuggestionResult& partial, std::uint64_t workID, bool streamsToOverlay) override;
    void handleFinalResult(const SuggestionResult& result, std::uint64_t workID) override;

private:
    SuggestionCoordinator& c_;
};

}  // namespace dravel
