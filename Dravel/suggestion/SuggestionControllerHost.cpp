#include "Dravel/suggestion/SuggestionControllerHost.h"

#include "Dravel/suggestion/SuggestionCoordinator.h"

namespace dravel {

std::optional<std::string> SuggestionControllerHost::disableReason(const FocusSnapshot& snapshot) const {
    return c_.gate_.disableReason(snapshot);
}

void SuggestionControllerHost::disablePredictions(const std::string& reason) {
    c_.gate_.disablePredictions(reason, false);
}

void SuggestionControllerHost::disablePredictions(const std::string& reason, bool preservingVisualContext) {
    c_.gate_.disablePredictions(reason, preservingVisualContext);
}

const SuggestionPipelinePhase& SuggestionControllerHost::phase() const { return c_.state_; }

void SuggestionControllerHost::setPhase(SuggestionPipelinePhase phase) { c_.state_ = std::move(phase); }

bool SuggestionControllerHost::isDebugMode() const { return c_.isDebugMode(); }

std::uint64_t SuggestionControllerHost::latestWorkID() const { return c_.scheduler_.latestWorkID(); }

std::optional<std::uint64_t> SuggestionControllerHost::latestGenerationNumber() const {
    return c_.requests_.latestGenerationNumber();
}

void SuggestionControllerHost::noteGeneration(std::uint64_t generation) { c_.requests_.noteGeneration(generation); }

const std::optional<std::string>& SuggestionControllerHost::latestRequestPrecedingText() const {
    return c_.requests_.latestRequestPrecedingText();
}

void SuggestionControllerHost::logStage(std::string_view stage, std::uint64_t workID,
                                        std::optional<std::uint64_t> generation, std::string_view message) {
    c_.logStage(stage, workID, generation, message);
}

void SuggestionControllerHost::logStage(std::string_view stage, std::uint64_t workID,
                                        std::optional<std::uint64_t> generation, std::string_view message,
                                        const std::optional<std::string>& prompt) {
    c_.logStage(stage, workID, generation, message, prompt);
}

void SuggestionControllerHost::logStage(std::string_view stage, std::uint64_t workID,
                                        std::optional<std::uint64_t> generation, std::string_view message,
                                        const std::optional<std::string>& prompt,
                                        const std::optional<std::string>& rawOutput,
                                        const std::optional<std::string>& normalizedOutput) {
    c_.logStage(stage, workID, generation, message, prompt, rawOutput, normalizedOutput);
}

void SuggestionControllerHost::cancelInFlightWork(bool preservingContinuation) {
    c_.cancelInFlightWork(preservingContinuation);
}

void SuggestionControllerHost::resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) {
    c_.resetSuggestionState(clearingRequestIdentity, preservingContinuation);
}

void SuggestionControllerHost::scheduleEngineCacheReset() { c_.scheduler_.scheduleEngineCacheReset(); }

void SuggestionControllerHost::forgetFieldMemory() { c_.forgetFieldMemory(); }

void SuggestionControllerHost::cancelDeferredScreenContextRetirement() { c_.cancelDeferredScreenContextRetirement(); }

void SuggestionControllerHost::shutDownPipeline(const std::string& reason, bool stopsVisualContext) {
    c_.shutDownPipeline(reason, stopsVisualContext);
}

bool SuggestionControllerHost::hasShownSuggestion() const {
    return c_.overlay_.isVisible() || c_.interactionState_.tracked.has_value();
}

void SuggestionControllerHost::forgetOverlayInput() { c_.overlay_.forgetInput(); }

void SuggestionControllerHost::hideSuggestion(SuggestionOverlayBridge::HideReason reason) { c_.overlay_.hide(reason); }

void SuggestionControllerHost::updateVisualContext(const FocusSnapshot& snapshot) {
    if (snapshot.context && c_.gate_.allowsVisualContext(snapshot))
        c_.visualContextCoordinator_.update(*snapshot.context, c_.gate_.visualContextConfiguration());
}

void SuggestionControllerHost::expireStaleScreenExcerpt(const FocusedInputSnapshot& input) {
    (void)c_.visualContextCoordinator_.excerptText(FocusedInputContext(input, 0));
}

void SuggestionControllerHost::scheduleSuggestion(std::chrono::milliseconds elapsed) {
    c_.requests_.scheduleSuggestion(elapsed);
}

void SuggestionControllerHost::prewarmFor(const FocusedInputSnapshot& input) { c_.requests_.prewarmFor(input); }

void SuggestionControllerHost::startSpeculativeRequest(const FocusedInputSnapshot& expecting,
                                                       std::string_view message) {
    c_.requests_.startSpeculativeRequest(expecting, message);
}

SuggestionRequest SuggestionControllerHost::buildSpeculationRequest(const FocusedInputContext& stamped,
                                                                    const FocusedInputSnapshot& clipboardField,
                                                                    const FocusedInputContext& excerptContext) {
    return c_.builder_.buildSpeculationRequest(stamped, clipboardField, excerptContext);
}

void SuggestionControllerHost::reconcileActiveSession(const FocusSnapshot& snapshot) {
    c_.focus_.reconcileActiveSession(snapshot);
}

void SuggestionControllerHost::holdForHostMarkedText() { c_.focus_.holdForHostMarkedText(); }

void SuggestionControllerHost::beginStreaming() { c_.delivery_.beginStreaming(); }

void SuggestionControllerHost::handleGenerationFailure(const std::string& message, std::uint64_t workID) {
    c_.delivery_.handleGenerationFailure(message, workID);
}

void SuggestionControllerHost::deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) {
    c_.delivery_.deliverGeneratedResult(result, workID);
}

void SuggestionControllerHost::enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) {
    c_.delivery_.enqueueStreamedPartial(partial, workID);
}

void SuggestionControllerHost::forgetStreamedPresentation() { c_.delivery_.forgetStreamedPresentation(); }

void SuggestionControllerHost::noteRenderedText(std::string text) { c_.delivery_.noteRenderedText(std::move(text)); }

void SuggestionControllerHost::rememberAnchoredSuggestion(std::uint64_t identityKey, const std::string& precedingText,
                                                          const std::string& suggestion) {
    c_.anchorCache_.record(identityKey, precedingText, suggestion);
}

void SuggestionControllerHost::offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                                                   const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    c_.acceptance_.offerTypoCorrection(typoWord, correction, rawContext, workID);
}

void SuggestionControllerHost::autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                                               const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    c_.acceptance_.autoCorrectTypo(typoWord, correction, rawContext, workID);
}

const std::optional<AcceptedSuggestionTail>& SuggestionControllerHost::lastAcceptedTail() const {
    return c_.acceptance_.lastAcceptedTail();
}

void SuggestionControllerHost::forgetLastAcceptedTail() { c_.acceptance_.forgetLastAcceptedTail(); }

std::optional<AcceptedSuggestionTail> SuggestionControllerHost::takeLastAcceptedTail() {
    return c_.acceptance_.takeLastAcceptedTail();
}


void SuggestionControllerHost::closePostExhaustionWindow() { c_.acceptance_.closePostExhaustionWindow(); }

std::optional<platform::MonotonicTime> SuggestionControllerHost::lastAcceptanceAt() const {
    return c_.acceptance_.lastAcceptanceAt();
}

bool SuggestionControllerHost::presentPreparedContinuationIfPublished() {
    return c_.workAhead_.presentPreparedContinuationIfPublished();
}

void SuggestionControllerHost::clearWorkAheadForNewSchedule() { c_.workAhead_.clearForNewSchedule(); }

bool SuggestionControllerHost::hasPreparedContinuation() const {
    return c_.workAhead_.preparedContinuation().has_value();
}

void SuggestionControllerHost::prepareContinuation(const ActiveSuggestionSession& session,
                                                   const FocusedInputSnapshot& rawContext) {
    c_.workAhead_.prepareContinuation(session, rawContext);
}

bool SuggestionControllerHost::commitPreparedContinuation(const ActiveSuggestionSession& session) {
    return c_.workAhead_.commitPreparedContinuation(session);
}

bool SuggestionControllerHost::discardPreparedContinuation() { return c_.workAhead_.discardPreparedContinuation(); }

void SuggestionControllerHost::discardPreparedContinuationOutside(const FocusedInputSnapshot& input) {
    c_.workAhead_.discardPreparedContinuationOutside(input);
}

bool SuggestionControllerHost::continuationOutlivesSession() const {
    return c_.workAhead_.continuationOutlivesSession();
}

void SuggestionControllerHost::prefetchContinuation(const ActiveSuggestionSession& after,
                                                    const FocusedInputSnapshot& rawContext) {
    c_.workAhead_.prefetchContinuation(after, rawContext);
}

void SuggestionControllerHost::allowPrefetch() { c_.workAhead_.allowPrefetch(); }

void SuggestionControllerHost::startPostAcceptanceGeneration(const FocusedInputSnapshot& in,
                                                             const std::string& insertedText) {
    c_.workAhead_.startPostAcceptanceGeneration(in, insertedText);
}

void SuggestionControllerHost::startHostPublishPoll(bool awaitingContinuation) {
    c_.workAhead_.startHostPublishPoll(awaitingContinuation);
}

bool SuggestionControllerHost::scheduleForLatePublication(const FocusedInputSnapshot& published) {
    return c_.workAhead_.scheduleForLatePublication(published);
}

bool SuggestionControllerHost::keysWentInto(const FocusedInputSnapshot& field) const {
    return c_.workAhead_.keysWentInto(field);
}

bool SuggestionControllerHost::hasUnreadKeys() const { return c_.workAhead_.hasUnreadKeys(); }

void SuggestionControllerHost::resumeTypingIn(const FocusedInputSnapshot& field) {
    c_.workAhead_.resumeTypingIn(field);
}

void SuggestionControllerHost::beginTypingPrediction(const FocusedInputContext& context) {
    c_.workAhead_.typing().beginTypingPrediction(context);
}

bool SuggestionControllerHost::hasTypingPrediction() const {
    return c_.workAhead_.typing().typingPrediction().has_value();
}

void SuggestionControllerHost::clearTypingPrediction() { c_.workAhead_.typing().clearTypingPrediction(); }

bool SuggestionControllerHost::typingPredictionCarriesOver(const FocusedInputSnapshot& with) const {
    return c_.workAhead_.typing().typingPredictionCarriesOver(with);
}

bool SuggestionControllerHost::typingPredictionContradicts(const FocusedInputSnapshot& input) const {
    const auto& prediction = c_.workAhead_.typing().typingPrediction();
    return prediction && !prediction->matches(input);
}

void SuggestionControllerHost::restartTypingPrediction(const std::string& reason) {
    c_.workAhead_.typing().restartTypingPrediction(reason);
}

bool SuggestionControllerHost::retainTypingPrediction(const std::string& typedText) {
    return c_.workAhead_.typing().retainTypingPrediction(typedText);
}

void SuggestionControllerHost::betOn(const FocusedInputContext& expected) { c_.workAhead_.betOn(expected); }

SuggestionWorkAhead::BetOutcome SuggestionControllerHost::settleBet(const SuggestionResult& result,
                                                                    std::uint64_t workID,
                                                                    const FocusedInputContext& live) {
    return c_.workAhead_.settleBet(result, workID, live);
}

std::optional<SuggestionResult> SuggestionControllerHost::rebasedPartial(const SuggestionResult& partial,
                                                                         const FocusedInputSnapshot& snapshot,
                                                                         const FocusedInputContext& context) const {
    return c_.workAhead_.rebasedPartial(partial, snapshot, context);
}

void SuggestionControllerHost::handlePartialResult(const SuggestionResult& partial, std::uint64_t workID,
                                                   bool streamsToOverlay) {
    c_.workAhead_.typing().handlePartialResult(partial, workID, streamsToOverlay);
}

void SuggestionControllerHost::handleFinalResult(const SuggestionResult& result, std::uint64_t workID) {
    c_.workAhead_.typing().handleFinalResult(result, workID);
}

}  // namespace dravel
