// Key events, and what typing does to the suggestion on screen: the typed
// characters that continue it advance it; everything else that edits, moves
// or dismisses ends it.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Platform/foundation/Text.h"

#include <cmath>

namespace dravel {

namespace {

using Kind = CapturedInputEvent::Kind;

constexpr std::size_t kMismatchExpectedCharacters = 24;

using Hide = SuggestionOverlayBridge::HideReason;

bool isEditingOrMoving(Kind kind) {
    return kind == Kind::textMutation || kind == Kind::navigation || kind == Kind::shortcutMutation ||
           kind == Kind::dismissal;
}

}  // namespace

// ---- Key events -----------------------------------------------------------------

bool SuggestionCoordinator::handleCapturedInputEvent(const CapturedInputEvent& event) {
    overlay_.noteInput(event.kind, focusModel_.snapshot().context);

    if (inlineCommandObserver && inlineCommandObserver(event)) {
        overlay_.forgetInput();
        if (overlay_.isVisible() || interactionState_.tracked || workAhead_.hasWorkAhead()) {
            cancelInFlightWork(false);
            resetSuggestionState(true, false);
            overlay_.hide(Hide::inlineCommandActive);
        }
        cancelDeferredScreenContextRetirement();
        return false;
    }

    if (auto reason = disableReason(focusModel_.snapshot())) {
        disablePredictions(*reason, false);
        return false;
    }

    if (isEditingOrMoving(event.kind)) {
        acceptance_.closePostExhaustionWindow();
        // Read after the close: releasing a held key runs no snapshot handler,
        // but stay on the safe side of any publication.
        const FocusSnapshot& snapshot = focusModel_.snapshot();
        if (event.kind == Kind::dismissal) {
            if (interactionState_.tracked && snapshot.context) {
                const FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
                const std::string remaining = interactionState_.tracked->session.remainingVisibleText();
                if (!remaining.empty()) {
                    outputGuard_.recordDismissal(context, remaining, runLoop_.clock().now());
                }
            }
        } else if (event.kind == Kind::textMutation && snapshot.context) {
            const FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
            scheduler_.recordKeystroke(event.characters, context);
        }
    }

    if (event.kind == Kind::acceptance) return acceptance_.handleAcceptWordKey(event);
    acceptance_.forgetDoubleTap();
    if (event.kind == Kind::fullAcceptance) return acceptance_.handleFullAcceptKey(event);

    if (interactionState_.tracked) {
        const SuggestionInteractionState::TrackedSession tracked = *interactionState_.tracked;
        handleInputEvent(event, tracked);
        return false;
    }

    if (event.kind == Kind::textMutation && workAhead_.retainTypingPrediction(event.characters)) return false;
    handleInputEventWithoutSession(event);
    return false;
}

void SuggestionCoordinator::handleInputEvent(const CapturedInputEvent& event,
                                             const SuggestionInteractionState::TrackedSession& with) {
    switch (event.kind) {
        case Kind::textMutation: {
            if (advanceByTypedMatch(event.characters, with.session)) return;
            if (log_.enabled(platform::LogLevel::debug)) {
                const std::string remaining = with.session.remainingVisibleText();
                platform::LogMetadata metadata;
                metadata.reserve(4);
                metadata.emplace_back("stage", std::string("typed-mismatch"));
                metadata.emplace_back("typed", event.characters);
                metadata.emplace_back(
                    "expected", std::string(platform::text::prefixGraphemes(remaining, kMismatchExpectedCharacters)));
                metadata.emplace_back("consumed", std::to_string(with.session.consumedCharacterCount));
                log_.debug(platform::LogMessage(std::string("Typed text did not match the suggestion")),
                           std::move(metadata));
            }
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::typing), false);
            workAhead_.speculateOnTypedCharacter(event, with.session);
            workAhead_.startHostPublishPoll(false);
            return;
        }
        case Kind::navigation:
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::navigation), false);
            return;
        case Kind::shortcutMutation:
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::shortcut), false);
            workAhead_.startHostPublishPoll(false);
            return;
        case Kind::dismissal:
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::dismissalKey), false);
            return;
        case Kind::acceptance:
        case Kind::fullAcceptance:
        case Kind::other:
            return;
    }
}

void SuggestionCoordinator::handleInputEventWithoutSession(const CapturedInputEvent& event) {
    if (!isEditingOrMoving(event.kind)) return;
    cancelInFlightWork(false);
    cancelDeferredScreenContextRetirement();
    if (hasSuggestionActivity()) {
        resetSuggestionState(true, false);
        Hide reason = Hide::typing;
        if (event.kind == Kind::navigation) reason = Hide::navigation;
        if (event.kind == Kind::dismissal) reason = Hide::dismissalKey;
        overlay_.hide(reason);
    }
    if (event.kind == Kind::navigation || event.kind == Kind::dismissal) {
        state_ = SuggestionPipelinePhase::idle();
        return;
    }
    workAhead_.speculateOnTypedCharacter(event, std::nullopt);
    workAhead_.startHostPublishPoll(false);
}

void SuggestionCoordinator::handleSuppressedSyntheticInput() {
    logStage("suppressed-synthetic-input", scheduler_.latestWorkID(), latestGenerationNumber_,
             "Ignored Dravel's own synthetic key event.");
}

// ---- Typed-match advance and invalidation -----------------------------------------

bool SuggestionCoordinator::advanceByTypedMatch(const std::string& typed, const ActiveSuggestionSession& session) {
    std::optional<ActiveSuggestionSession> advanced = interactionState_.advanceByTypedText(typed, session);
    if (!advanced) return false;

    if (workAhead_.retainTypingPrediction(typed)) {
        if (advanced->isExhausted()) {
            interactionState_.tracked.reset();
            overlay_.hide(Hide::matchingPredictionContinues);
            state_ = SuggestionPipelinePhase::generating();
            return true;
        }
        suggestionStreamingState_.renderedText = advanced->remainingVisibleText();
    } else {
        cancelInFlightWork(true);
        if (advanced->isExhausted()) {
            workAhead_.commitPreparedContinuation(session);
            endUsedUpSession(Hide::typedThroughSuggestion, true, true,
                             "typed-match-exhausted", "The user typed the remaining suggestion characters exactly.");
            return true;
        }
    }

    state_ = SuggestionPipelinePhase::ready();
    if (const FocusSnapshot& snapshot = focusModel_.snapshot(); snapshot.context)
        workAhead_.prefetchContinuation(*advanced, *snapshot.context);

    const std::string remaining = advanced->remainingVisibleText();
    if (isHoldingForHostMarkedText_) {
        overlay_.hideIfVisible(Hide::hostMarkedText);
    } else {
        overlay_.advanceTyped(remaining, typed, session.baseContext);
    }

    logStage("typed-match-advanced", scheduler_.latestWorkID(), latestGenerationNumber_,
             "User typing matched the active suggestion tail exactly.");
    return true;
}

void SuggestionCoordinator::endUsedUpSession(SuggestionOverlayBridge::HideReason hideReason, bool scheduleNext,
                                             bool viaHostPublishPoll, std::string_view stage,
                                             std::string_view message) {
    const std::optional<std::uint64_t> generation = latestGenerationNumber_;
    const bool keepsContinuation = workAhead_.continuationOutlivesSession();
    resetSuggestionState(false, keepsContinuation);
    overlay_.hide(hideReason);
    state_ = SuggestionPipelinePhase::idle();
    cancelDeferredScreenContextRetirement();
    logStage(stage, scheduler_.latestWorkID(), generation, message);
    if (!scheduleNext) return;
    if (viaHostPublishPoll) {
        workAhead_.startHostPublishPoll(false);
    } else {
        scheduleSuggestion(0);
    }
}

void SuggestionCoordinator::invalidateActiveSuggestion(std::string_view reason, bool clearDiagnostics) {
    if (log_.enabled(platform::LogLevel::debug)) log_.debug("Invalidating active suggestion: " + std::string(reason));
    if (interactionState_.tracked &&
        interactionState_.tracked->session.kind.kind == SuggestionKind::Kind::continuation) {
        const ActiveSuggestionSession& session = interactionState_.tracked->session;
        suggestionAnchorCache_.record(session.baseContext.focusedInputIdentityKey(), session.baseContext.precedingText,
                                      session.fullText);
    }
    cancelInFlightWork(false);
    resetSuggestionState(clearDiagnostics, false);
    overlay_.hide(std::string(reason));
    state_ = SuggestionPipelinePhase::idle();
    cancelDeferredScreenContextRetirement();
}

}  // namespace dravel
