// The way from a released debounce to a suggestion on screen: the request
// and its gates, the delivery of results and partials, the output guard with
// its spelling assessment, and presentation and streaming.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/history/DictionaryWordPrefixIndex.h"
#include "Dravel/suggestion/FieldIdentityKey.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Dravel/session/AcceptanceChunking.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dravel {

namespace {

namespace text = platform::text;
using Assessment = CompletionSeamGuard::SpellingAssessment;
using SeamOutcome = CompletionSeamGuard::Outcome;
using Verdict = CompletionSeamGuard::Verdict;
using Hide = SuggestionOverlayBridge::HideReason;

constexpr std::string_view kAnchorReuseDisabledKey = "dravelAnchorReuseDisabled";

bool isComposing(const std::optional<TextRange>& markedRange) { return markedRange && markedRange->length > 0; }

// The reason a field without a usable input is refused with.
std::string capabilityReasonText(const FocusCapability& capability) {
    return capability.kind == FocusCapability::Kind::supported ? std::string("Supported") : capability.reason;
}

std::vector<SpellingDictionaryLanguage> dictionaryLanguages(const std::vector<std::string>& codes) {
    std::vector<SpellingDictionaryLanguage> languages;
    languages.reserve(codes.size());
    for (const auto& value : codes)
        if (auto language = parseSpellingDictionaryLanguage(value)) languages.push_back(*language);
    return languages;
}

}  // namespace

// ============================================================================
// Generation request
// ============================================================================

void SuggestionCoordinator::runGenerationRequest(std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID()) return;
    focusModel_.refreshIfStale();
    if (workID != scheduler_.latestWorkID()) return;

    // Read in place: every handler below that may publish a newer snapshot
    // ends this request, and past the stamp the field is read from the
    // stamped context.
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (auto reason = disableReason(snapshot)) {
        disablePredictions(*reason, false);
        return;
    }
    if (!snapshot.context || snapshot.capability.kind != FocusCapability::Kind::supported) {
        disablePredictions(capabilityReasonText(snapshot.capability), false);
        return;
    }
    if (snapshot.context->isSecure) {
        refuseSecureField();
        return;
    }
    if (!allowsGeneration(*snapshot.context, snapshot)) return;
    if (interceptTypo(*snapshot.context, workID)) return;

    FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
    std::optional<std::string> screenText;
    if (permissionManager_.screenRecordingGranted()) screenText = visualContextCoordinator_.excerptText(context);
    if (workID != scheduler_.latestWorkID()) {
        scheduleSuggestion(0);
        return;
    }
    if (restoreAnchoredSuggestion(context, workID)) return;

    // The stamped context is also the clipboard's field: it carries the
    // field's text and focus sequence as they were read.
    SuggestionRequestBuildResult built = buildRequest(context, context, screenText);

    latestGenerationNumber_ = context.generation;
    latestRequestID_ = built.request.requestID;
    latestRequestPrecedingText_ = context.precedingText;
    state_ = SuggestionPipelinePhase::generating();
    overlay_.prewarm(context);
    logStage("generating", workID, context.generation, "Requesting a completion for " + context.elementIdentifier + ".",
             isDebugMode() ? std::optional<std::string>(std::move(built.promptPreview)) : std::nullopt);
    launchGeneration(std::move(built.request), std::move(context), workID);
}

void SuggestionCoordinator::refuseSecureField() {
    resetSuggestionState(false, false);
    overlay_.hide(Hide::secureField);
    state_ = SuggestionPipelinePhase::idle();
}

bool SuggestionCoordinator::allowsGeneration(const FocusedInputSnapshot& at, const FocusSnapshot& snapshot) {
    if (isComposing(at.hostMarkedTextRange)) {
        holdForHostMarkedText();
        return false;
    }
    if (SuggestionRequest::isPrefixEligible(at.precedingText, settingsSnapshot_.suggestWithinWords) &&
        !isCaretInsideWord(at.precedingText, at.trailingText))
        return true;

    if (interactionState_.tracked) {
        reconcileActiveSession(snapshot);
        return false;
    }
    const bool noTypedText = text::trimmingWhitespace(at.precedingText).empty();
    resetSuggestionState(false, false);
    overlay_.hide(noTypedText ? Hide::noTypedText : Hide::waitingForWordBoundary);
    state_ = SuggestionPipelinePhase::idle();
    return false;
}

bool SuggestionCoordinator::interceptTypo(const FocusedInputSnapshot& in, std::uint64_t workID) {
    if (!settingsSnapshot_.suppressCompletionsOnTypo) return false;
    const TrailingWordReading& reader = spellChecker_;
    const std::optional<CompletedWord> completed = trailingCompletedWord(in.precedingText, reader);
    if (!completed) return false;
    if (!spellChecker_.isMisspelled(completed->word)) return false;

    std::optional<std::string> correction;
    const auto languages = dictionaryLanguages(settingsSnapshot_.enabledSpellingDictionaryCodes);
    if (auto language = spellingLanguageResolver_.resolveLanguage(in.precedingText, completed->word, languages))
        correction = symSpellCorrector_.correction(completed->word, *language);
    if (!correction) correction = spellChecker_.correction(completed->word);

    if (correction && settingsSnapshot_.automaticallyFixTypos && completed->separator == " ") {
        acceptance_.autoCorrectTypo(completed->word, *correction, in, workID);
        return true;
    }
    if (correction && settingsSnapshot_.offerTypoCorrections) {
        const FocusedInputContext context = interactionState_.contextBuffer().update(in);
        if (outputGuard_.wasDismissed(context, *correction, runLoop_.clock().now())) {
            resetSuggestionState(false, false);
            overlay_.hide(Hide::correctionDismissed);
            state_ = SuggestionPipelinePhase::idle();
        } else {
            acceptance_.offerTypoCorrection(completed->word, *correction, in, workID);
        }
        return true;
    }
    resetSuggestionState(false, false);
    overlay_.hide(Hide::wordLooksMisspelled);
    state_ = SuggestionPipelinePhase::idle();
    logStage("typo-suppressed", workID, latestGenerationNumber_,
             "Skipped generation because the current word looks misspelled.");
    return true;
}

bool SuggestionCoordinator::restoreAnchoredSuggestion(const FocusedInputContext& context, std::uint64_t workID) {
    if (userDefaults_.boolValue(kAnchorReuseDisabledKey) || context.selection.length != 0 || context.isSecure)
        return false;
    const std::uint64_t identityKey = context.focusedInputIdentityKey();
    const std::optional<std::string> remainder = suggestionAnchorCache_.lookup(identityKey, context.precedingText);
    if (!remainder || remainder->empty()) return false;
    if (completionRepeatsTrailingText(*remainder, context.trailingText)) return false;
    if (const std::optional<AcceptedSuggestionTail>& accepted = acceptance_.lastAcceptedTail()) {
        const std::string_view tail = text::trimmingWhitespace(accepted->text);
        if (!tail.empty() && tail == text::trimmingWhitespace(*remainder) &&
            context.precedingText == accepted->precedingText)
            return false;
    }
    const SeamOutcome outcome = outputGuard_.verdict(context, *remainder, true);
    if (outcome.kind != SeamOutcome::Kind::accept) return false;
    if (outputGuard_.wasDismissed(context, outcome.text, runLoop_.clock().now())) return false;
    if (scheduler_.typingPauseDelay(context) != platform::Duration::zero()) return false;

    acceptance_.forgetLastAcceptedTail();
    latestGenerationNumber_ = context.generation;
    const std::string finalText = outputGuard_.finalText(context.precedingText, *remainder, outcome.text, true);
    const ActiveSuggestionSession session(context, finalText,
                                          SuggestionOutputGuard::initialVisibleCount(finalText, outcome.text, outcome.isWordCompletionOnly),
                                          settingsSnapshot_.showFollowingWords, 0, 0, SuggestionKind::continuation());
    interactionState_.track(session);
    state_ = SuggestionPipelinePhase::ready();
    overlay_.show(session.remainingVisibleText(), context, false);
    logStage("anchor-restore", workID, context.generation, "Re-showed a cached suggestion without regenerating.");
    if (const auto& current = focusModel_.snapshot(); current.context) {
        const FocusedInputSnapshot raw = *current.context;
        workAhead_.prepareContinuation(session, raw);
    }
    return true;
}

void SuggestionCoordinator::launchGeneration(const SuggestionRequest& request, std::uint64_t workID) {
    if (lastRequestContext_ && lastRequestContext_->first == request.requestID) {
        // Taken out and stored again by the launch.
        FocusedInputContext context = std::move(lastRequestContext_->second);
        lastRequestContext_.reset();
        launchGeneration(request, std::move(context), workID);
        return;
    }
    // A request built elsewhere: its caret context is all that is known.
    FocusedInputContext context;
    context.applicationName = request.context.applicationName;
    context.bundleIdentifier = request.context.bundleIdentifier;
    context.precedingText = request.context.precedingText;
    context.trailingText = request.context.trailingText;
    context.isIntegratedTerminal = request.context.isIntegratedTerminal;
    context.windowTitle = request.context.windowTitle;
    context.fieldPlaceholder = request.context.fieldPlaceholder;
    context.focusedURLString = request.context.focusedURLString;
    context.generation = request.generation;
    launchGeneration(request, std::move(context), workID);
}

void SuggestionCoordinator::launchGeneration(SuggestionRequest request, FocusedInputContext context,
                                             std::uint64_t workID) {
    suggestionStreamingState_.isFinalized = false;
    suggestionStreamingState_.pendingPartial.reset();
    suggestionStreamingState_.renderedText.reset();
    outputGuard_.beginRequest();
    workAhead_.beginTypingPrediction(context);
    lastRequestContext_.emplace(request.requestID, std::move(context));
    const bool streamsToOverlay = settingsSnapshot_.streamSuggestionsWhileGenerating;
    const bool streamsPartials = streamsToOverlay || workAhead_.typingPrediction().has_value();
    scheduler_.work().startGeneration(
        workID, lifetime_.bind([this, request = std::move(request), workID, streamsPartials,
                                streamsToOverlay](platform::CancellationToken token) {
            runGeneration(request, workID, streamsPartials, streamsToOverlay, std::move(token));
        }));
}

void SuggestionCoordinator::runGeneration(const SuggestionRequest& request, std::uint64_t workID, bool streamsPartials,
                                          bool streamsToOverlay, platform::CancellationToken cancellation) {
    SuggestionPartialHandler onPartial;
    if (streamsPartials) {
        onPartial = lifetime_.bind([this, workID, streamsToOverlay](const SuggestionResult& partial) {
            workAhead_.handlePartialResult(partial, workID, streamsToOverlay);
        });
    }
    auto completion = lifetime_.bind([this, workID, cancellation](SuggestionGenerationOutcome outcome) {
        const bool current = workID == scheduler_.latestWorkID();
        if (outcome) {
            if (cancellation.isCancelled() || !current) return;
            workAhead_.handleFinalResult(*outcome, workID);
            return;
        }
        if (!current) return;
        workAhead_.clearTypingPrediction();
        if (outcome.error().isCancelled()) return;
        handleGenerationFailure(outcome.error().description(), workID);
    });
    suggestionEngine_.generateSuggestion(request, std::move(onPartial), std::move(completion), std::move(cancellation));
}

void SuggestionCoordinator::startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message) {
    if (!SuggestionRequest::isPrefixEligible(expecting.precedingText, settingsSnapshot_.suggestWithinWords) ||
        isCaretInsideWord(expecting.precedingText, expecting.trailingText))
        return;
    // Never for a secret, nor while the field in focus cannot be served.
    if (expecting.isSecure) return;
    if (const FocusSnapshot& current = focusModel_.snapshot();
        current.capability.kind == FocusCapability::Kind::blocked || (current.context && current.context->isSecure))
        return;
    if (settingsSnapshot_.suppressCompletionsOnTypo) {
        const TrailingWordReading& reader = spellChecker_;
        if (auto completed = trailingCompletedWord(expecting.precedingText, reader);
            completed && spellChecker_.isMisspelled(completed->word))
            return;
    }

    FocusedInputContext context = interactionState_.contextBuffer().update(expecting);
    workAhead_.betOn(context);
    std::optional<std::string> screenText;
    if (permissionManager_.screenRecordingGranted()) screenText = visualContextCoordinator_.excerptText(context);
    SuggestionRequestBuildResult built = buildRequest(context, expecting, screenText);
    latestGenerationNumber_ = context.generation;
    latestRequestID_ = built.request.requestID;
    latestRequestPrecedingText_ = context.precedingText;

    const std::uint64_t generation = context.generation;
    // The work runs at most once: it hands its request and context on.
    const std::uint64_t workID = scheduler_.work().schedule(
        0, lifetime_.bind([this, request = std::move(built.request),
                           context = std::move(context)](std::uint64_t scheduledWorkID) mutable {
            launchGeneration(std::move(request), std::move(context), scheduledWorkID);
        }));
    state_ = SuggestionPipelinePhase::generating();
    logStage("speculative-generating", workID, generation, message);
}

// ============================================================================
// Result delivery
// ============================================================================

void SuggestionCoordinator::deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID()) return;
    suggestionStreamingState_.isFinalized = true;
    suggestionStreamingState_.pendingPartial.reset();
    delayedStreamPresentation_.cancel();
    delayedStreamPresentation_ = platform::TimerHandle();
    waitForTypingPause(workID, lifetime_.bind([this, result, workID](bool stillCurrent) {
                           if (stillCurrent) continueDelivery(result, workID);
                       }));
}

void SuggestionCoordinator::continueDelivery(const SuggestionResult& result, std::uint64_t workID) {
    scheduler_.recordCompletion(settingsSnapshot_.selectedEngine, result.latency);

    focusModel_.refreshIfStale();
    if (workID != scheduler_.latestWorkID()) return;

    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (auto reason = disableReason(snapshot)) {
        disablePredictions(*reason, false);
        return;
    }
    if (!snapshot.context) {
        disablePredictions(capabilityReasonText(snapshot.capability), false);
        return;
    }
    FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
    const std::optional<AcceptedSuggestionTail> tail = acceptance_.takeLastAcceptedTail();

    const bool debug = isDebugMode();
    const auto raw = debug ? std::optional<std::string>(result.rawText) : std::nullopt;
    const auto normalized = debug ? std::optional<std::string>(result.text) : std::nullopt;

    const SuggestionWorkAhead::BetOutcome bet = workAhead_.settleBet(result, workID, context);
    if (bet == SuggestionWorkAhead::BetOutcome::won) {
    } else if (bet == SuggestionWorkAhead::BetOutcome::parked) {
        logStage("speculation-parked", workID, result.generation,
                 "Speculative result finished before the host published its text; "
                 "holding it.");
        return;
    } else if (context.generation != result.generation) {
        qualityMetricsStore_.recordSuppressed("discardedStaleContext");
        logStage("stale-drop", workID, result.generation,
                 "Dropped stale result because live generation is " + std::to_string(context.generation) + ".",
                 std::nullopt, raw, normalized);
        overlay_.hide(Hide::staleResult);
        // Nothing runs for this work any more: the pipeline must not stay
        // "generating". The live text gets a request of its own.
        state_ = SuggestionPipelinePhase::idle();
        scheduleSuggestion(0);
        return;
    }

    if (context.selection.length != 0) {
        resetSuggestionState(true, false);
        overlay_.hide(Hide::textSelected);
        state_ = SuggestionPipelinePhase::idle();
        qualityMetricsStore_.recordSuppressed("discardedSelection");
        logStage("selected-text", workID, result.generation,
                 "Ignored the suggestion because the current field has selected text.", std::nullopt, raw, normalized);
        return;
    }

    if (tail) {
        const std::string_view tailText = text::trimmingWhitespace(tail->text);
        if (!tailText.empty() && tailText == text::trimmingWhitespace(result.text) &&
            context.precedingText == tail->precedingText) {
            resetSuggestionState(false, false);
            overlay_.hide(Hide::acceptEcho);
            state_ = SuggestionPipelinePhase::idle();
            qualityMetricsStore_.recordSuppressed("discardedAcceptEcho");
            logStage("stale-accept-echo", workID, result.generation,
                     "Dropped a regeneration that re-proposed the just-accepted tail "
                     "before the host published the "
                     "insert.",
                     std::nullopt, raw, normalized);
            return;
        }
    }

    applyGeneratedSuggestion(result, workID, std::move(context), *snapshot.context);
}

void SuggestionCoordinator::enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID()) return;
    if (suggestionStreamingState_.isFinalized) return;
    suggestionStreamingState_.pendingPartial = SuggestionStreamingState::PendingPartial{partial, workID};
    if (suggestionStreamingState_.isDrainScheduled) return;
    suggestionStreamingState_.isDrainScheduled = true;
    runLoop_.post(lifetime_, [this] { drainPendingPartial(); });
}

void SuggestionCoordinator::drainPendingPartial() {
    suggestionStreamingState_.isDrainScheduled = false;
    std::optional<SuggestionStreamingState::PendingPartial> pending =
        std::move(suggestionStreamingState_.pendingPartial);
    suggestionStreamingState_.pendingPartial.reset();
    if (pending) applyStreamedPartial(pending->result, pending->workID);
}

void SuggestionCoordinator::handleGenerationFailure(const std::string& message, std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID()) return;
    resetSuggestionState(false, false);
    overlay_.hide(Hide::generationFailed);
    state_ = SuggestionPipelinePhase::failed();
    logStage("failed", workID, latestGenerationNumber_, message);
}

void SuggestionCoordinator::handleEmptyResult(const SuggestionResult& result, std::uint64_t workID) {
    resetSuggestionState(false, false);
    overlay_.hide(Hide::emptyContinuation);
    state_ = SuggestionPipelinePhase::idle();
    if (!result.suppressionReason) qualityMetricsStore_.recordSuppressed("emptyUnattributed");
    const bool debug = isDebugMode();
    logStage("empty-result", workID, result.generation,
             "Model returned an empty or whitespace-only continuation after "
             "normalization.",
             std::nullopt, debug ? std::optional<std::string>(result.rawText) : std::nullopt,
             debug ? std::optional<std::string>(result.text) : std::nullopt);
}

// ============================================================================
// Output guard
// ============================================================================

void SuggestionCoordinator::dropSuggestion(SuggestionOverlayBridge::HideReason hideReason, std::string_view counter,
                                           std::uint64_t workID, const SuggestionResult& result, std::string_view stage,
                                           std::string_view message) {
    resetSuggestionState(false, false);
    overlay_.hide(hideReason);
    state_ = SuggestionPipelinePhase::idle();
    qualityMetricsStore_.recordSuppressed(std::string(counter));
    if (stage.empty()) return;
    const bool debug = isDebugMode();
    logStage(stage, workID, result.generation, message, std::nullopt,
             debug ? std::optional<std::string>(result.rawText) : std::nullopt,
             debug ? std::optional<std::string>(result.text) : std::nullopt);
}

void SuggestionCoordinator::applyGeneratedSuggestion(const SuggestionResult& result, std::uint64_t workID,
                                                     FocusedInputContext context,
                                                     const FocusedInputSnapshot& rawContext) {
    const std::string& preceding = context.precedingText;
    if (suggestionStartsWithAttachingPunctuation(result.text, preceding)) {
        dropSuggestion(
            Hide::punctuationAfterEndedWord,
            "punctuationAfterTypedSpace", workID, result, "stale-punctuation",
            "Dropped a completion that opened with punctuation after "
            "the user typed a space.");
        return;
    }

    const std::optional<std::string> boundary =
        result.spacingIsExact ? latestRequestPrecedingText_ : std::optional<std::string>();
    std::string candidate = suggestionWithAdjustedLeadingSpace(result.text, preceding, boundary);
    const SeamOutcome outcome = outputGuard_.verdict(context, candidate, true);

    std::string allowed;
    bool isPartialAllowance = false;
    if (outcome.kind == SeamOutcome::Kind::accept) {
        allowed = outcome.text;
        isPartialAllowance = outcome.isWordCompletionOnly;
    } else if (std::optional<std::string> ending = outputGuard_.wordCompletionFallback(context)) {
        logStage("word-completion-fallback", workID, result.generation, "Offered a local exact-prefix word ending.");
        allowed = *ending;
        candidate = std::move(*ending);
        isPartialAllowance = true;
    } else if (outcome.kind == SeamOutcome::Kind::undecided) {
        handleEmptyResult(result, workID);
        return;
    } else {
        dropSuggestion(Hide::seamGuard,
                       SuggestionOutputGuard::verdictCounter(outcome.verdict.kind), workID, result, "seam-suppressed",
                       "Suppressed completion at the caret seam: " +
                           SuggestionOutputGuard::describeVerdict(outcome.verdict) + ".");
        return;
    }

    const std::uint64_t identityKey = context.focusedInputIdentityKey();
    if (outputGuard_.wasDismissed(context, allowed, runLoop_.clock().now())) {
        dropSuggestion(Hide::suggestionDismissed, "explicitDismissal", workID,
                       result, {}, {});
        return;
    }

    latestGenerationNumber_ = context.generation;
    qualityMetricsStore_.recordShown(result.suppressionReason);
    const std::string finalText = outputGuard_.finalText(preceding, candidate, allowed, true);
    // The session takes the context over; it is read from there on.
    const ActiveSuggestionSession session(
        std::move(context), finalText,
        SuggestionOutputGuard::initialVisibleCount(finalText, allowed, isPartialAllowance),
        settingsSnapshot_.showFollowingWords, 0, result.latency, SuggestionKind::continuation());
    const FocusedInputContext& shown = session.baseContext;
    interactionState_.track(session);
    suggestionAnchorCache_.record(identityKey, shown.precedingText, finalText);
    workAhead_.allowPrefetch();
    state_ = SuggestionPipelinePhase::ready();
    if (!isComposing(shown.hostMarkedTextRange))
        overlay_.show(session.remainingVisibleText(), shown, false);
    else
        holdForHostMarkedText();
    const bool debug = isDebugMode();
    logStage("ready", workID, result.generation, "Accepted a non-empty normalized suggestion.", std::nullopt,
             debug ? std::optional<std::string>(result.rawText) : std::nullopt,
             debug ? std::optional<std::string>(result.text) : std::nullopt);
    workAhead_.prepareContinuation(session, rawContext);
    acceptance_.flushQueuedPostExhaustionAccept();
}

// ============================================================================
// Streaming and presentation
// ============================================================================

SuggestionRequestBuildResult SuggestionCoordinator::buildRequest(const FocusedInputContext& stamped,
                                                                 const FocusedInputSnapshot& clipboardField,
                                                                 const std::optional<std::string>& screenText) {
    const std::optional<std::string> clipboardText = clipboardContext(clipboardField);
    std::vector<std::string> history;
    if (historyProvider_) history = historyProvider_->historyExamples(stamped, settingsSnapshot_.selectedEngine);
    return SuggestionRequest::build(SuggestionCaretContext::from(stamped, stamped.generation), settingsSnapshot_,
                                    configuration_, clipboardText, screenText, history, promptBuildServices);
}

void SuggestionCoordinator::applyStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID() || suggestionStreamingState_.isFinalized) return;
    focusModel_.refreshIfStale();
    if (workID != scheduler_.latestWorkID()) return;
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (!snapshot.context) return;
    FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
    const std::optional<SuggestionResult> rebased = workAhead_.rebasedPartial(partial, *snapshot.context, context);
    if (!rebased) return;

    const std::string& preceding = context.precedingText;
    if (suggestionStartsWithAttachingPunctuation(rebased->text, preceding)) return;
    const std::optional<std::string> boundary =
        rebased->spacingIsExact ? latestRequestPrecedingText_ : std::optional<std::string>();
    const std::string candidate = suggestionWithAdjustedLeadingSpace(rebased->text, preceding, boundary);
    const SeamOutcome outcome = outputGuard_.verdict(context, candidate, false);
    if (outcome.kind != SeamOutcome::Kind::accept) return;
    const std::string& allowed = outcome.text;
    if (outputGuard_.wasDismissed(context, allowed, runLoop_.clock().now())) return;

    const platform::Duration delay = scheduler_.typingPauseDelay(context);
    if (delay > platform::Duration::zero()) {
        delayedStreamPresentation_.cancel();
        delayedStreamPresentation_ =
            runLoop_.postAfter(delay, lifetime_, [this, partial, workID] { applyStreamedPartial(partial, workID); });
        return;
    }

    const std::string finalText = outputGuard_.finalText(preceding, candidate, allowed, false);
    const std::size_t keepAtLeast =
        settingsSnapshot_.showFollowingWords
            ? text::graphemeCount(allowed)
            : text::graphemeCount(SuggestionSessionReconciler::nextWordChunk(allowed, true));
    const std::string shown = droppingTrailingPartialWord(finalText, keepAtLeast);
    std::optional<long> visibleCount;
    if (outcome.isWordCompletionOnly)
        visibleCount = static_cast<long>(std::min(text::graphemeCount(shown), text::graphemeCount(allowed)));
    // The session takes the context over; it is read from there on.
    ActiveSuggestionSession session(std::move(context), shown, visibleCount, settingsSnapshot_.showFollowingWords, 0,
                                    partial.latency, SuggestionKind::continuation());
    std::string visibleText = session.remainingVisibleText();

    const auto& tracked = interactionState_.tracked;
    const bool extendsTracked = tracked && tracked->session.remainingVisibleText() == visibleText &&
                                tracked->session.fullText.size() < shown.size() &&
                                shown.starts_with(tracked->session.fullText);
    if (!suggestionStreamingState_.canExtendRendered(visibleText) && !extendsTracked) return;

    interactionState_.track(session);
    if (extendsTracked) return;
    suggestionStreamingState_.renderedText = std::move(visibleText);
    overlay_.show(session.remainingVisibleText(), session.baseContext, false);
}

SuggestionRequest SuggestionCoordinator::buildSpeculationRequest(const FocusedInputContext& stamped,
                                                                 const FocusedInputSnapshot& clipboardField,
                                                                 const FocusedInputContext& excerptContext) {
    std::optional<std::string> excerpt;
    if (permissionManager_.screenRecordingGranted()) excerpt = visualContextCoordinator_.excerptText(excerptContext);
    return buildRequest(stamped, clipboardField, excerpt).request;
}

void SuggestionCoordinator::waitForTypingPause(std::uint64_t workID,
                                               platform::OnceCallback<void(bool stillCurrent)> then) {
    platform::Duration delay = platform::Duration::zero();
    if (const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context)
        delay = scheduler_.typingPauseDelay(interactionState_.contextBuffer().update(*focused));
    scheduler_.waitForTypingPause(workID, delay, std::move(then));
}

}  // namespace dravel
