// Key events, and what typing does to the suggestion on screen: the typed
// characters that continue it advance it; everything else that edits, moves
// or dismisses ends it.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Platform/foundation/Text.h"

#include <cmath>

namespace dravel {

namespace {

using Kind = CapturedInputEvent::Kind;

constexpr std::uint16_t kTabKeyCode = 48;
constexpr std::size_t kMismatchExpectedCharacters = 24;

constexpr std::string_view kTypingReason = "Overlay hidden because typing invalidated the current suggestion.";
constexpr std::string_view kNavigationReason =
    "Overlay hidden because caret navigation invalidated the current suggestion.";
constexpr std::string_view kShortcutReason =
    "Overlay hidden because a shortcut changed the text and invalidated the current suggestion.";
constexpr std::string_view kDismissalReason = "Overlay hidden because a dismissal key was pressed.";
constexpr std::string_view kInlineCommandReason = "Overlay hidden because the emoji picker is active.";

bool isEditingOrMoving(Kind kind) {
    return kind == Kind::textMutation || kind == Kind::navigation || kind == Kind::shortcutMutation ||
           kind == Kind::dismissal;
}

bool isPlainTab(const CapturedInputEvent& event) {
    constexpr platform::EventFlags modifiers = platform::kEventFlagMaskCommand | platform::kEventFlagMaskShift |
                                               platform::kEventFlagMaskAlternate | platform::kEventFlagMaskControl;
    return event.keyCode == kTabKeyCode && (event.flags & modifiers) == 0;
}

// Restores the pointer to the accept key being handled when the handler ends.
class AcceptEventScope {
public:
    AcceptEventScope(const CapturedInputEvent*& slot, const CapturedInputEvent& event)
        : slot_(slot), previous_(slot) {
        slot_ = &event;
    }
    ~AcceptEventScope() { slot_ = previous_; }
    AcceptEventScope(const AcceptEventScope&) = delete;
    AcceptEventScope& operator=(const AcceptEventScope&) = delete;

private:
    const CapturedInputEvent*& slot_;
    const CapturedInputEvent* previous_;
};

}  // namespace

// ---- Key events -----------------------------------------------------------------

bool SuggestionCoordinator::handleCapturedInputEvent(const CapturedInputEvent& event) {
    notePresentationTimingInput(event.kind);

    if (inlineCommandObserver && inlineCommandObserver(event)) {
        suggestionPresentationTiming_.pending.reset();
        if (overlayState_.isVisible() || interactionState_.tracked || preparedContinuation_ || typingPrediction_) {
            cancelInFlightWork(false);
            resetSuggestionState(true, false);
            overlayController_.hide(std::string(kInlineCommandReason));
        }
        cancelDeferredScreenContextRetirement();
        return false;
    }

    if (auto reason = disableReason(focusModel_.snapshot())) {
        disablePredictions(*reason, false);
        return false;
    }

    if (isEditingOrMoving(event.kind)) {
        closePostExhaustionWindow();
        // Read after the close: releasing a held key runs no snapshot handler,
        // but stay on the safe side of any publication.
        const FocusSnapshot& snapshot = focusModel_.snapshot();
        if (event.kind == Kind::dismissal) {
            if (interactionState_.tracked && snapshot.context) {
                const FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
                const std::string remaining = interactionState_.tracked->session.remainingVisibleText();
                if (!remaining.empty()) {
                    dismissalMemory_.record(context.focusedInputIdentityKey(), context.precedingText,
                                            context.trailingText, remaining, uptimeSeconds());
                }
            }
        } else if (event.kind == Kind::textMutation && snapshot.context) {
            const FocusedInputContext context = interactionState_.contextBuffer().update(*snapshot.context);
            typingCadence_.recordKeystroke(event.characters, fieldIdentityKey(context), uptimeSeconds());
        }
    }

    if (event.kind == Kind::acceptance) {
        AcceptEventScope scope(acceptEventInFlight_, event);
        return handleAcceptWordKey(event.isAutorepeat, isPlainTab(event));
    }

    doubleTapAcceptanceState_.clear();

    if (event.kind == Kind::fullAcceptance) {
        AcceptEventScope scope(acceptEventInFlight_, event);
        return handleAcceptKey(AcceptanceRequest{AcceptanceExtent::entireSuggestion, "full-accept"});
    }

    if (interactionState_.tracked) {
        const SuggestionInteractionState::TrackedSession tracked = *interactionState_.tracked;
        handleInputEvent(event, tracked);
        return false;
    }

    if (event.kind == Kind::textMutation && retainTypingPrediction(event.characters)) return false;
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
            invalidateActiveSuggestion(std::string(kTypingReason), false);
            speculateOnTypedCharacter(event, with.session);
            startHostPublishPoll(false);
            return;
        }
        case Kind::navigation:
            invalidateActiveSuggestion(std::string(kNavigationReason), false);
            return;
        case Kind::shortcutMutation:
            invalidateActiveSuggestion(std::string(kShortcutReason), false);
            startHostPublishPoll(false);
            return;
        case Kind::dismissal:
            invalidateActiveSuggestion(std::string(kDismissalReason), false);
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
        std::string_view reason = kTypingReason;
        if (event.kind == Kind::navigation) reason = kNavigationReason;
        if (event.kind == Kind::dismissal) reason = kDismissalReason;
        overlayController_.hide(std::string(reason));
    }
    if (event.kind == Kind::navigation || event.kind == Kind::dismissal) {
        state_ = SuggestionPipelinePhase::idle();
        return;
    }
    speculateOnTypedCharacter(event, std::nullopt);
    startHostPublishPoll(false);
}

void SuggestionCoordinator::notePresentationTimingInput(CapturedInputEvent::Kind kind) {
    if (!isDebugMode()) return;
    switch (kind) {
        case Kind::acceptance:
        case Kind::fullAcceptance:
        case Kind::textMutation:
        case Kind::shortcutMutation: {
            const FocusSnapshot& snapshot = focusModel_.snapshot();
            const double now = uptimeSeconds();
            if (!snapshot.context || !std::isfinite(now)) {
                suggestionPresentationTiming_.pending.reset();
                return;
            }
            suggestionPresentationTiming_.pending = SuggestionPresentationTiming::PendingInput{
                FocusedInputIdentity{snapshot.context->elementIdentifier, snapshot.context->focusChangeSequence},
                std::string(rawValue(kind)), now};
            return;
        }
        case Kind::navigation:
        case Kind::dismissal:
            suggestionPresentationTiming_.pending.reset();
            return;
        case Kind::other:
            return;
    }
}

void SuggestionCoordinator::handleSuppressedSyntheticInput() {
    logStage("suppressed-synthetic-input", workController_.latestWorkID(), latestGenerationNumber_,
             "Ignored Dravel's own synthetic key event.");
}

// ---- Typed-match advance and invalidation -----------------------------------------

bool SuggestionCoordinator::advanceByTypedMatch(const std::string& typed, const ActiveSuggestionSession& session) {
    std::optional<ActiveSuggestionSession> advanced = interactionState_.advanceByTypedText(typed, session);
    if (!advanced) return false;

    if (retainTypingPrediction(typed)) {
        if (advanced->isExhausted()) {
            interactionState_.tracked.reset();
            overlayController_.hide("Overlay hidden while a matching prediction continues.");
            state_ = SuggestionPipelinePhase::generating();
            return true;
        }
        suggestionStreamingState_.renderedText = advanced->remainingVisibleText();
    } else {
        cancelInFlightWork(true);
        if (advanced->isExhausted()) {
            commitPreparedContinuation(session);
            endUsedUpSession("Overlay hidden because the user typed through the rest of the suggestion.", true, true,
                             "typed-match-exhausted", "The user typed the remaining suggestion characters exactly.");
            return true;
        }
    }

    state_ = SuggestionPipelinePhase::ready();
    if (const FocusSnapshot& snapshot = focusModel_.snapshot(); snapshot.context)
        prefetchContinuation(*advanced, *snapshot.context);

    const std::string remaining = advanced->remainingVisibleText();
    if (isHoldingForHostMarkedText_) {
        if (overlayState_.isVisible())
            overlayController_.hide("Overlay hidden while the app shows its own inline prediction or composes text.");
    } else if (overlayController_.advanceInline(remaining, typed)) {
        recordSuggestionPresentation(session.baseContext, false);
    } else {
        // Presented afresh at the caret of the suggestion's own field, left
        // to right whatever the script.
        presentAtCaret(remaining, session.baseContext, session.baseContext.caretRect, {}, false);
    }

    logStage("typed-match-advanced", workController_.latestWorkID(), latestGenerationNumber_,
             "User typing matched the active suggestion tail exactly.");
    return true;
}

void SuggestionCoordinator::endUsedUpSession(const std::string& hideReason, bool scheduleNext,
                                             bool viaHostPublishPoll, std::string_view stage,
                                             std::string_view message) {
    const std::optional<std::uint64_t> generation = latestGenerationNumber_;
    const bool keepsContinuation =
        preparedContinuation_ &&
        !(preparedContinuation_->commitment == PreparedContinuation::Commitment::sourceVisible());
    resetSuggestionState(false, keepsContinuation);
    overlayController_.hide(hideReason);
    state_ = SuggestionPipelinePhase::idle();
    cancelDeferredScreenContextRetirement();
    logStage(stage, workController_.latestWorkID(), generation, message);
    if (!scheduleNext) return;
    if (viaHostPublishPoll) {
        startHostPublishPoll(false);
    } else {
        scheduleSuggestion(0);
    }
}

void SuggestionCoordinator::invalidateActiveSuggestion(const std::string& reason, bool clearDiagnostics) {
    if (log_.enabled(platform::LogLevel::debug)) log_.debug("Invalidating active suggestion: " + reason);
    if (interactionState_.tracked &&
        interactionState_.tracked->session.kind.kind == SuggestionKind::Kind::continuation) {
        const ActiveSuggestionSession& session = interactionState_.tracked->session;
        suggestionAnchorCache_.record(session.baseContext.focusedInputIdentityKey(), session.baseContext.precedingText,
                                      session.fullText);
    }
    cancelInFlightWork(false);
    resetSuggestionState(clearDiagnostics, false);
    overlayController_.hide(reason);
    state_ = SuggestionPipelinePhase::idle();
    cancelDeferredScreenContextRetirement();
}

}  // namespace dravel
