#include "Dravel/suggestion/SuggestionRequestController.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/session/HostTextAsTyped.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace {

namespace text = platform::text;
using SeamOutcome = CompletionSeamGuard::Outcome;
using Hide = SuggestionOverlayBridge::HideReason;

constexpr std::string_view kAnchorReuseDisabledKey = "dravelAnchorReuseDisabled";

// The reason a field without a usable input is refused with.
std::string unusableFieldReason(const FocusCapability& capability) {
    return capability.kind == FocusCapability::Kind::supported ? std::string("Supported") : capability.reason;
}

}  // namespace

SuggestionRequestController::SuggestionRequestController(Services services, SuggestionRequestHost& host)
    : s_(services), host_(host), log_(DravelLog::suggestion()) {}

SuggestionRequestController::~SuggestionRequestController() { lifetime_.invalidate(); }

// ---- Scheduling -------------------------------------------------------------------

void SuggestionRequestController::scheduleSuggestion(std::chrono::milliseconds elapsed) {
    if (host_.presentPreparedContinuationIfPublished()) return;
    host_.clearWorkAheadForNewSchedule();

    if (auto reason = host_.disableReason(s_.focusModel.snapshot())) {
        host_.disablePredictions(*reason);
        return;
    }

    const SuggestionScheduler::Debounce debounce =
        s_.scheduler.debounce(elapsed, settings_.selectedEngine, settings_.debounceMilliseconds,
                              lifetime_.bind([this](std::uint64_t id) { runScheduledWork(id); }));
    host_.setPhase(SuggestionPipelinePhase::debouncing());

    if (log_.enabled(platform::LogLevel::debug)) {
        host_.logStage("debouncing", debounce.workID, std::nullopt,
                       "Debouncing (" + std::to_string(debounce.window.count()) + "ms window, " +
                           std::to_string(debounce.remaining.count()) + "ms remaining) before generating.",
                       std::nullopt);
    }
}

void SuggestionRequestController::runScheduledWork(std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID()) return;
    // A cache reset still running finishes first; the request then checks
    // again that this work is the newest.
    s_.scheduler.awaitPendingCacheReset(lifetime_.bind([this, workID] { runGenerationRequest(workID); }));
}

// ---- The request -------------------------------------------------------------------

void SuggestionRequestController::runGenerationRequest(std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID()) return;
    s_.focusModel.refreshIfStale();
    if (workID != s_.scheduler.latestWorkID()) return;

    // Read in place: every handler below that may publish a newer snapshot
    // ends this request, and past the stamp the field is read from the
    // stamped context.
    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    if (auto reason = host_.disableReason(snapshot)) {
        host_.disablePredictions(*reason);
        return;
    }
    if (!snapshot.context || snapshot.capability.kind != FocusCapability::Kind::supported) {
        host_.disablePredictions(unusableFieldReason(snapshot.capability));
        return;
    }
    if (snapshot.context->isSecure) {
        refuseSecureField();
        return;
    }
    if (!allowsGeneration(*snapshot.context, snapshot)) return;
    if (interceptTypo(*snapshot.context, workID)) return;

    FocusedInputContext context = s_.interactionState.contextBuffer().update(*snapshot.context);
    const std::optional<std::string> screenText = s_.builder.screenText(context);
    if (workID != s_.scheduler.latestWorkID()) {
        scheduleSuggestion(std::chrono::milliseconds::zero());
        return;
    }
    if (restoreAnchoredSuggestion(context, workID)) return;

    // The stamped context is also the clipboard's field: it carries the
    // field's text and focus sequence as they were read.
    SuggestionRequestBuildResult built = s_.builder.build(context, context, screenText);

    noteRequest(context, built.request);
    host_.setPhase(SuggestionPipelinePhase::generating());
    s_.overlay.prewarm(context);
    host_.logStage("generating", workID, context.generation,
                   "Requesting a completion for " + context.elementIdentifier + ".",
                   host_.isDebugMode() ? std::optional<std::string>(std::move(built.promptPreview)) : std::nullopt);
    launchGeneration(std::move(built.request), context, workID);
}

void SuggestionRequestController::noteRequest(const FocusedInputContext& context, const SuggestionRequest& request) {
    latestGenerationNumber_ = context.generation;
    latestRequestID_ = request.requestID;
    latestRequestPrecedingText_ = context.precedingText;
}

void SuggestionRequestController::refuseSecureField() {
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(Hide::secureField);
    host_.setPhase(SuggestionPipelinePhase::idle());
}

bool SuggestionRequestController::allowsGeneration(const FocusedInputSnapshot& at, const FocusSnapshot& snapshot) {
    if (at.hostMarkedTextRange && at.hostMarkedTextRange->length > 0) {
        host_.holdForHostMarkedText();
        return false;
    }
    if (SuggestionRequest::isPrefixEligible(at.precedingText, settings_.suggestWithinWords) &&
        !isCaretInsideWord(at.precedingText, at.trailingText))
        return true;

    if (s_.interactionState.tracked) {
        host_.reconcileActiveSession(snapshot);
        return false;
    }
    const bool noTypedText = text::trimmingWhitespace(at.precedingText).empty();
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(noTypedText ? Hide::noTypedText : Hide::waitingForWordBoundary);
    host_.setPhase(SuggestionPipelinePhase::idle());
    return false;
}

bool SuggestionRequestController::interceptTypo(const FocusedInputSnapshot& in, std::uint64_t workID) {
    if (!settings_.suppressCompletionsOnTypo) return false;
    const std::optional<SuggestionTypoCheck::Typo> typo = s_.typoCheck.typoBefore(in.precedingText);
    if (!typo) return false;
    const std::optional<std::string>& correction = typo->correction;
    const CompletedWord& completed = typo->completed;

    if (correction && settings_.automaticallyFixTypos && completed.separator == " ") {
        host_.autoCorrectTypo(completed.word, *correction, in, workID);
        return true;
    }
    if (correction && settings_.offerTypoCorrections) {
        const FocusedInputContext context = s_.interactionState.contextBuffer().update(in);
        if (s_.outputGuard.wasDismissed(context, *correction, s_.runLoop.clock().now())) {
            host_.resetSuggestionState(false, false);
            s_.overlay.hide(Hide::correctionDismissed);
            host_.setPhase(SuggestionPipelinePhase::idle());
        } else {
            host_.offerTypoCorrection(completed.word, *correction, in, workID);
        }
        return true;
    }
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(Hide::wordLooksMisspelled);
    host_.setPhase(SuggestionPipelinePhase::idle());
    host_.logStage("typo-suppressed", workID, latestGenerationNumber_,
                   "Skipped generation because the current word looks misspelled.", std::nullopt);
    return true;
}

bool SuggestionRequestController::restoreAnchoredSuggestion(const FocusedInputContext& context, std::uint64_t workID) {
    if (s_.userDefaults.boolValue(kAnchorReuseDisabledKey) || context.selection.length != 0 || context.isSecure)
        return false;
    const std::uint64_t identityKey = context.focusedInputIdentityKey();
    const std::optional<std::string> remainder = s_.anchorCache.lookup(identityKey, context.precedingText);
    if (!remainder || remainder->empty()) return false;
    if (completionRepeatsTrailingText(*remainder, context.trailingText)) return false;
    if (const std::optional<AcceptedSuggestionTail>& accepted = host_.lastAcceptedTail()) {
        const std::string_view tail = text::trimmingWhitespace(accepted->text);
        if (!tail.empty() && tail == text::trimmingWhitespace(*remainder) &&
            HostTextAsTyped::same(context.precedingText, accepted->precedingText))
            return false;
    }
    const SeamOutcome outcome = s_.outputGuard.verdict(context, *remainder, true);
    if (outcome.kind != SeamOutcome::Kind::accept) return false;
    if (s_.outputGuard.wasDismissed(context, outcome.text, s_.runLoop.clock().now())) return false;
    if (s_.scheduler.typingPauseDelay(context) != platform::Duration::zero()) return false;

    host_.forgetLastAcceptedTail();
    latestGenerationNumber_ = context.generation;
    const std::string finalText = s_.outputGuard.finalText(context.precedingText, *remainder, outcome.text, true);
    const ActiveSuggestionSession session(
        context, finalText,
        SuggestionOutputGuard::initialVisibleCount(finalText, outcome.text, outcome.isWordCompletionOnly),
        settings_.showFollowingWords, 0, 0, SuggestionKind::continuation());
    s_.interactionState.track(session);
    host_.setPhase(SuggestionPipelinePhase::ready());
    s_.overlay.show(session.remainingVisibleText(), context, false);
    host_.logStage("anchor-restore", workID, context.generation, "Re-showed a cached suggestion without regenerating.",
                   std::nullopt);
    if (const auto& current = s_.focusModel.snapshot(); current.context) {
        const FocusedInputSnapshot raw = *current.context;
        host_.prepareContinuation(session, raw);
    }
    return true;
}

void SuggestionRequestController::launchGeneration(SuggestionRequest request, const FocusedInputContext& context,
                                                   std::uint64_t workID) {
    host_.beginStreaming();
    s_.outputGuard.beginRequest();
    host_.beginTypingPrediction(context);
    const bool streamsToOverlay = settings_.streamSuggestionsWhileGenerating;
    const bool streamsPartials = streamsToOverlay || host_.hasTypingPrediction();
    s_.scheduler.work().startGeneration(
        workID, lifetime_.bind([this, request = std::move(request), workID, streamsPartials,
                                streamsToOverlay](platform::CancellationToken token) {
            runGeneration(request, workID, streamsPartials, streamsToOverlay, std::move(token));
        }));
}

void SuggestionRequestController::runGeneration(const SuggestionRequest& request, std::uint64_t workID,
                                                bool streamsPartials, bool streamsToOverlay,
                                                platform::CancellationToken cancellation) {
    SuggestionPartialHandler onPartial;
    if (streamsPartials) {
        onPartial = lifetime_.bind([this, workID, streamsToOverlay](const SuggestionResult& partial) {
            host_.handlePartialResult(partial, workID, streamsToOverlay);
        });
    }
    auto completion = lifetime_.bind([this, workID, cancellation](SuggestionGenerationOutcome outcome) {
        const bool current = workID == s_.scheduler.latestWorkID();
        if (outcome) {
            if (cancellation.isCancelled() || !current) return;
            host_.handleFinalResult(*outcome, workID);
            return;
        }
        if (!current) return;
        host_.clearTypingPrediction();
        if (outcome.error().isCancelled()) return;
        host_.handleGenerationFailure(outcome.error().description(), workID);
    });
    s_.engine.generateSuggestion(request, std::move(onPartial), std::move(completion), std::move(cancellation));
}

// ---- Speculation -----------------------------------------------------------------------

void SuggestionRequestController::startSpeculativeRequest(const FocusedInputSnapshot& expecting,
                                                          std::string_view message) {
    if (!SuggestionRequest::isPrefixEligible(expecting.precedingText, settings_.suggestWithinWords) ||
        isCaretInsideWord(expecting.precedingText, expecting.trailingText))
        return;
    // Never for a secret, nor while the field in focus cannot be served.
    if (expecting.isSecure) return;
    if (const FocusSnapshot& current = s_.focusModel.snapshot();
        current.capability.kind == FocusCapability::Kind::blocked || (current.context && current.context->isSecure))
        return;
    if (settings_.suppressCompletionsOnTypo && s_.typoCheck.endsWithMisspelledWord(expecting.precedingText)) return;

    FocusedInputContext context = s_.interactionState.contextBuffer().update(expecting);
    host_.betOn(context);
    const std::optional<std::string> screenText = s_.builder.screenText(context);
    SuggestionRequestBuildResult built = s_.builder.build(context, expecting, screenText);
    noteRequest(context, built.request);

    const std::uint64_t generation = context.generation;
    // The work runs at most once: it hands its request and context on.
    const std::uint64_t workID = s_.scheduler.work().schedule(
        platform::Duration::zero(),
        lifetime_.bind([this, request = std::move(built.request),
                        context = std::move(context)](std::uint64_t scheduledWorkID) mutable {
            launchGeneration(std::move(request), context, scheduledWorkID);
        }));
    host_.setPhase(SuggestionPipelinePhase::generating());
    host_.logStage("speculative-generating", workID, generation, message, std::nullopt);
}

void SuggestionRequestController::prewarmFor(const FocusedInputSnapshot& input) {
    s_.runLoop.post(lifetime_, [this, input, settings = settings_] {
        s_.scheduler.awaitPendingCacheReset(lifetime_.bind([this, input, settings] {
            if (input.isSecure) return;
            s_.engine.prewarm(s_.builder.buildPrewarmRequest(input, settings));
        }));
    });
}

}  // namespace dravel
