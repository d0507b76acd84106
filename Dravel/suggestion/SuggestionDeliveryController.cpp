#include "Dravel/suggestion/SuggestionDeliveryController.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/prompt/SuggestionSuppressionReason.h"
#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/HostTextAsTyped.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace {

namespace text = platform::text;
using SeamOutcome = CompletionSeamGuard::Outcome;
using Hide = SuggestionOverlayBridge::HideReason;

bool hasComposingText(const std::optional<TextRange>& markedRange) { return markedRange && markedRange->length > 0; }

// The reason a field without a usable input is refused with.
std::string refusedFieldReason(const FocusCapability& capability) {
    return capability.kind == FocusCapability::Kind::supported ? std::string("Supported") : capability.reason;
}

}  // namespace

SuggestionDeliveryController::SuggestionDeliveryController(Services services, SuggestionDeliveryHost& host)
    : s_(services), host_(host) {}

SuggestionDeliveryController::~SuggestionDeliveryController() { lifetime_.invalidate(); }

void SuggestionDeliveryController::logResultStage(std::string_view stage, std::uint64_t workID,
                                                  const SuggestionResult& result, std::string_view message) {
    const bool debug = host_.isDebugMode();
    host_.logStage(stage, workID, result.generation, message, std::nullopt,
                   debug ? std::optional<std::string>(result.rawText) : std::nullopt,
                   debug ? std::optional<std::string>(result.text) : std::nullopt);
}

// ---- Final results ---------------------------------------------------------------------

void SuggestionDeliveryController::deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID()) return;
    streaming_.isFinalized = true;
    streaming_.pendingPartial.reset();
    cancelDelayedPresentation();
    waitForTypingPause(workID, lifetime_.bind([this, result, workID](bool stillCurrent) {
        if (stillCurrent) continueDelivery(result, workID);
    }));
}

void SuggestionDeliveryController::continueDelivery(const SuggestionResult& result, std::uint64_t workID) {
    s_.scheduler.recordCompletion(settings_.selectedEngine, result.latency);

    s_.focusModel.refreshIfStale();
    if (workID != s_.scheduler.latestWorkID()) return;

    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    if (auto reason = host_.disableReason(snapshot)) {
        host_.disablePredictions(*reason);
        return;
    }
    if (!snapshot.context) {
        host_.disablePredictions(refusedFieldReason(snapshot.capability));
        return;
    }
    FocusedInputContext context = s_.interactionState.contextBuffer().update(*snapshot.context);
    const std::optional<AcceptedSuggestionTail> tail = host_.takeLastAcceptedTail();

    const SuggestionWorkAhead::BetOutcome bet = host_.settleBet(result, workID, context);
    if (bet == SuggestionWorkAhead::BetOutcome::won) {
    } else if (bet == SuggestionWorkAhead::BetOutcome::parked) {
        host_.logStage("speculation-parked", workID, result.generation,
                       "Speculative result finished before the host published its text; "
                       "holding it.",
                       std::nullopt, std::nullopt, std::nullopt);
        return;
    } else if (context.generation != result.generation) {
        s_.qualityMetrics.recordSuppressed("discardedStaleContext");
        logResultStage("stale-drop", workID, result,
                       "Dropped stale result because live generation is " + std::to_string(context.generation) + ".");
        s_.overlay.hide(Hide::staleResult);
        // Nothing runs for this work any more: the pipeline must not stay
        // "generating". The live text gets a request of its own.
        host_.setPhase(SuggestionPipelinePhase::idle());
        host_.scheduleSuggestion(std::chrono::milliseconds::zero());
        return;
    }

    if (context.selection.length != 0) {
        host_.resetSuggestionState(true, false);
        s_.overlay.hide(Hide::textSelected);
        host_.setPhase(SuggestionPipelinePhase::idle());
        s_.qualityMetrics.recordSuppressed("discardedSelection");
        logResultStage("selected-text", workID, result,
                       "Ignored the suggestion because the current field has selected text.");
        return;
    }

    if (tail) {
        const std::string_view tailText = text::trimmingWhitespace(tail->text);
        if (!tailText.empty() && tailText == text::trimmingWhitespace(result.text) &&
            HostTextAsTyped::same(context.precedingText, tail->precedingText)) {
            host_.resetSuggestionState(false, false);
            s_.overlay.hide(Hide::acceptEcho);
            host_.setPhase(SuggestionPipelinePhase::idle());
            s_.qualityMetrics.recordSuppressed("discardedAcceptEcho");
            logResultStage("stale-accept-echo", workID, result,
                           "Dropped a regeneration that re-proposed the just-accepted tail "
                           "before the host published the "
                           "insert.");
            return;
        }
    }

    applyGeneratedSuggestion(result, workID, std::move(context), *snapshot.context);
}

void SuggestionDeliveryController::handleGenerationFailure(const std::string& message, std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID()) return;
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(Hide::generationFailed);
    host_.setPhase(SuggestionPipelinePhase::failed());
    host_.logStage("failed", workID, host_.latestGenerationNumber(), message, std::nullopt, std::nullopt, std::nullopt);
}

SuggestionOverlayBridge::HideReason SuggestionDeliveryController::emptyResultHideReason(
    const std::optional<std::string>& suppressionReason) {
    using Reason = SuggestionSuppressionReason;
    const auto reason = suppressionReason ? parseSuggestionSuppressionReason(*suppressionReason) : std::nullopt;
    if (!reason) return Hide::emptyContinuation;
    switch (*reason) {
        case Reason::emptyGeneration:
        case Reason::normalizedToEmpty: return Hide::emptyContinuation;
        case Reason::repetitiveContent: return Hide::repetitiveContinuation;
        case Reason::duplicatesTrailingText:
        case Reason::echoesPrecedingText:
        case Reason::copiesPrecedingText: return Hide::echoedContinuation;
        case Reason::unsafeToInsert:
        case Reason::lowConfidence:
        case Reason::noWordContent:
        case Reason::punctuationAfterSpace:
        case Reason::scaffolding: return Hide::unusableContinuation;
    }
    return Hide::emptyContinuation;
}

void SuggestionDeliveryController::handleEmptyResult(const SuggestionResult& result, std::uint64_t workID) {
    host_.resetSuggestionState(false, false);
    // The filter's reason, when it withheld the text, says what happened.
    s_.overlay.hide(emptyResultHideReason(result.suppressionReason));
    host_.setPhase(SuggestionPipelinePhase::idle());
    if (!result.suppressionReason) s_.qualityMetrics.recordSuppressed("emptyUnattributed");
    logResultStage("empty-result", workID, result,
                   "Model returned an empty or whitespace-only continuation after "
                   "normalization.");
}

void SuggestionDeliveryController::dropSuggestion(SuggestionOverlayBridge::HideReason hideReason,
                                                  std::string_view counter, std::uint64_t workID,
                                                  const SuggestionResult& result, std::string_view stage,
                                                  std::string_view message) {
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(hideReason);
    host_.setPhase(SuggestionPipelinePhase::idle());
    s_.qualityMetrics.recordSuppressed(std::string(counter));
    if (stage.empty()) return;
    logResultStage(stage, workID, result, message);
}

void SuggestionDeliveryController::applyGeneratedSuggestion(const SuggestionResult& result, std::uint64_t workID,
                                                            FocusedInputContext context,
                                                            const FocusedInputSnapshot& rawContext) {
    const std::string& preceding = context.precedingText;
    if (suggestionStartsWithAttachingPunctuation(result.text, preceding)) {
        dropSuggestion(Hide::punctuationAfterEndedWord, "punctuationAfterTypedSpace", workID, result,
                       "stale-punctuation",
                       "Dropped a completion that opened with punctuation after "
                       "the user typed a space.");
        return;
    }

    const std::optional<std::string> boundary =
        result.spacingIsExact ? host_.latestRequestPrecedingText() : std::optional<std::string>();
    std::string candidate = suggestionWithAdjustedLeadingSpace(result.text, preceding, boundary);
    const SeamOutcome outcome = s_.outputGuard.verdict(context, candidate, true);

    std::string allowed;
    bool isPartialAllowance = false;
    if (outcome.kind == SeamOutcome::Kind::accept) {
        allowed = outcome.text;
        isPartialAllowance = outcome.isWordCompletionOnly;
    } else if (std::optional<std::string> ending = s_.outputGuard.wordCompletionFallback(context)) {
        host_.logStage("word-completion-fallback", workID, result.generation,
                       "Offered a local exact-prefix word ending.", std::nullopt, std::nullopt, std::nullopt);
        allowed = *ending;
        candidate = std::move(*ending);
        isPartialAllowance = true;
    } else if (outcome.kind == SeamOutcome::Kind::undecided) {
        handleEmptyResult(result, workID);
        return;
    } else {
        dropSuggestion(Hide::seamGuard, SuggestionOutputGuard::verdictCounter(outcome.verdict.kind), workID, result,
                       "seam-suppressed",
                       "Suppressed completion at the caret seam: " +
                           SuggestionOutputGuard::describeVerdict(outcome.verdict) + ".");
        return;
    }

    const std::uint64_t identityKey = context.focusedInputIdentityKey();
    if (s_.outputGuard.wasDismissed(context, allowed, s_.runLoop.clock().now())) {
        dropSuggestion(Hide::suggestionDismissed, "explicitDismissal", workID, result, {}, {});
        return;
    }

    host_.noteGeneration(context.generation);
    s_.qualityMetrics.recordShown(result.suppressionReason);
    const std::string finalText = s_.outputGuard.finalText(preceding, candidate, allowed, true);
    // The session takes the context over; it is read from there on.
    const ActiveSuggestionSession session(
        std::move(context), finalText,
        SuggestionOutputGuard::initialVisibleCount(finalText, allowed, isPartialAllowance),
        settings_.showFollowingWords, 0, result.latency, SuggestionKind::continuation());
    const FocusedInputContext& shown = session.baseContext;
    s_.interactionState.track(session);
    s_.anchorCache.record(identityKey, shown.precedingText, finalText);
    host_.allowPrefetch();
    host_.setPhase(SuggestionPipelinePhase::ready());
    if (!hasComposingText(shown.hostMarkedTextRange))
        s_.overlay.show(session.remainingVisibleText(), shown, false);
    else
        host_.holdForHostMarkedText();
    logResultStage("ready", workID, result, "Accepted a non-empty normalized suggestion.");
    host_.prepareContinuation(session, rawContext);
    host_.closePostExhaustionWindow();
}

void SuggestionDeliveryController::waitForTypingPause(std::uint64_t workID,
                                                      platform::OnceCallback<void(bool stillCurrent)> then) {
    platform::Duration delay = platform::Duration::zero();
    if (const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context)
        delay = s_.scheduler.typingPauseDelay(s_.interactionState.contextBuffer().update(*focused));
    s_.scheduler.waitForTypingPause(workID, delay, std::move(then));
}

// ---- Streaming -----------------------------------------------------------------------------

void SuggestionDeliveryController::beginStreaming() {
    streaming_.isFinalized = false;
    streaming_.pendingPartial.reset();
    streaming_.renderedText.reset();
}

void SuggestionDeliveryController::endStreaming() {
    cancelDelayedPresentation();
    streaming_.isFinalized = true;
    streaming_.pendingPartial.reset();
    streaming_.renderedText.reset();
}

void SuggestionDeliveryController::cancelDelayedPresentation() {
    delayedStreamPresentation_.cancel();
    delayedStreamPresentation_ = platform::TimerHandle();
}

void SuggestionDeliveryController::forgetStreamedPresentation() {
    cancelDelayedPresentation();
    streaming_.renderedText.reset();
}

void SuggestionDeliveryController::enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID()) return;
    if (streaming_.isFinalized) return;
    streaming_.pendingPartial = SuggestionStreamingState::PendingPartial{partial, workID};
    if (streaming_.isDrainScheduled) return;
    streaming_.isDrainScheduled = true;
    s_.runLoop.post(lifetime_, [this] { drainPendingPartial(); });
}

void SuggestionDeliveryController::drainPendingPartial() {
    streaming_.isDrainScheduled = false;
    std::optional<SuggestionStreamingState::PendingPartial> pending = std::move(streaming_.pendingPartial);
    streaming_.pendingPartial.reset();
    if (pending) applyStreamedPartial(pending->result, pending->workID);
}

void SuggestionDeliveryController::applyStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID() || streaming_.isFinalized) return;
    s_.focusModel.refreshIfStale();
    if (workID != s_.scheduler.latestWorkID()) return;
    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    if (!snapshot.context) return;
    FocusedInputContext context = s_.interactionState.contextBuffer().update(*snapshot.context);
    const std::optional<SuggestionResult> rebased = host_.rebasedPartial(partial, *snapshot.context, context);
    if (!rebased) return;

    const std::string& preceding = context.precedingText;
    if (suggestionStartsWithAttachingPunctuation(rebased->text, preceding)) return;
    const std::optional<std::string> boundary =
        rebased->spacingIsExact ? host_.latestRequestPrecedingText() : std::optional<std::string>();
    const std::string candidate = suggestionWithAdjustedLeadingSpace(rebased->text, preceding, boundary);
    const SeamOutcome outcome = s_.outputGuard.verdict(context, candidate, false);
    if (outcome.kind != SeamOutcome::Kind::accept) return;
    const std::string& allowed = outcome.text;
    if (s_.outputGuard.wasDismissed(context, allowed, s_.runLoop.clock().now())) return;

    const platform::Duration delay = s_.scheduler.typingPauseDelay(context);
    if (delay > platform::Duration::zero()) {
        delayedStreamPresentation_.cancel();
        delayedStreamPresentation_ =
            s_.runLoop.postAfter(delay, lifetime_, [this, partial, workID] { applyStreamedPartial(partial, workID); });
        return;
    }

    const std::string finalText = s_.outputGuard.finalText(preceding, candidate, allowed, false);
    const std::size_t keepAtLeast =
        settings_.showFollowingWords ? text::graphemeCount(allowed)
                                     : text::graphemeCount(SuggestionSessionReconciler::nextWordChunk(allowed, true));
    const std::string shown = droppingTrailingPartialWord(finalText, keepAtLeast);
    std::optional<long> visibleCount;
    if (outcome.isWordCompletionOnly)
        visibleCount = static_cast<long>(std::min(text::graphemeCount(shown), text::graphemeCount(allowed)));
    // The session takes the context over; it is read from there on.
    ActiveSuggestionSession session(std::move(context), shown, visibleCount, settings_.showFollowingWords, 0,
                                    partial.latency, SuggestionKind::continuation());
    std::string visibleText = session.remainingVisibleText();

    const auto& tracked = s_.interactionState.tracked;
    const bool extendsTracked = tracked && tracked->session.remainingVisibleText() == visibleText &&
                                tracked->session.fullText.size() < shown.size() &&
                                shown.starts_with(tracked->session.fullText);
    if (!streaming_.canExtendRendered(visibleText) && !extendsTracked) return;

    s_.interactionState.track(session);
    if (extendsTracked) return;
    streaming_.renderedText = std::move(visibleText);
    s_.overlay.show(session.remainingVisibleText(), session.baseContext, false);
}

}  // namespace dravel
