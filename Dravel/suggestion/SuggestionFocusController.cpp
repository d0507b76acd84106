#include "Dravel/suggestion/SuggestionFocusController.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Platform/foundation/Text.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace {

constexpr std::string_view kNoFocusedInputReason = "No focused text input.";
using Hide = SuggestionOverlayBridge::HideReason;

// The capability's reason text, or "Supported".
std::string capabilityDetail(const FocusCapability& capability) {
    return capability.kind == FocusCapability::Kind::supported ? std::string("Supported") : capability.reason;
}

bool hasMarkedText(const FocusedInputSnapshot& input) {
    return input.hostMarkedTextRange && input.hostMarkedTextRange->length > 0;
}

// Each scalar of the text: printable ASCII as itself, everything else as
// "\u{HEX}".
std::string logEscaped(std::string_view text) {
    namespace t = platform::text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t scalar = t::decodeNext(text, offset);
        if (scalar <= 127 && !t::contains(t::CharacterSet::controlCharacters, scalar)) {
            out.push_back(static_cast<char>(scalar));
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(scalar));
            out += buffer;
        }
    }
    return out;
}

}  // namespace

SuggestionFocusController::SuggestionFocusController(Services services, SuggestionFocusHost& host)
    : s_(services), host_(host), log_(DravelLog::suggestion()) {}

bool SuggestionFocusController::isWaitingForHost() const {
    return s_.interactionState.tracked && !s_.interactionState.tracked->lag.is(HostPublicationLag::Case::settled);
}

// ---- Focus snapshots ----------------------------------------------------------------

void SuggestionFocusController::handleFocusSnapshotChange(const FocusSnapshot& snapshot) {
    if (const auto absorbed = capabilityFlickerGate_.absorbFlicker(snapshot)) {
        if (log_.enabled(platform::LogLevel::trace)) {
            log_.trace("Focus snapshot flicker suppressed: app=" + snapshot.applicationName + " capability=" +
                       std::string(snapshot.capability.summary()) + " detail=" + capabilityDetail(snapshot.capability) +
                       " pendingBlockedReads=" + std::to_string(*absorbed));
        }
        return;
    }
    if (log_.enabled(platform::LogLevel::trace)) {
        log_.trace("Focus snapshot changed: app=" + snapshot.applicationName + " capability=" +
                   std::string(snapshot.capability.summary()) + " detail=" + capabilityDetail(snapshot.capability));
    }

    host_.updateVisualContext(snapshot);

    // Leaving the field ends a hold for the host's inline text, whatever
    // else this snapshot leads to.
    if (!snapshot.context) updateHostMarkedTextHold(snapshot);

    if (auto reason = host_.disableReason(snapshot)) {
        host_.disablePredictions(*reason, true);
    } else {
        reconcileFocusSnapshot(snapshot);
    }
}

void SuggestionFocusController::reconcileFocusSnapshot(const FocusSnapshot& snapshot) {
    if (!snapshot.context) {
        updateHostMarkedTextHold(snapshot);
        host_.disablePredictions(std::string(kNoFocusedInputReason), false);
        return;
    }
    if (updateHostMarkedTextHold(snapshot)) return;

    const FocusedInputSnapshot& input = *snapshot.context;

    host_.discardPreparedContinuationOutside(input);

    host_.updateVisualContext(snapshot);

    if (host_.phase().kind == SuggestionPipelinePhase::Kind::disabled) host_.setPhase(SuggestionPipelinePhase::idle());

    // No field held since predictions were last shut down (the focus passed
    // through no field, or one that could not be served): this one is new.
    const bool firstFieldSinceShutdown =
        !s_.interactionState.contextBuffer().currentContext() && !s_.interactionState.tracked;

    if (s_.interactionState.reconcileStoredSession(input)) {
        const bool predictionCarriesOver = host_.typingPredictionCarriesOver(input);
        // Keys that reached this field before the program saw it focused
        // ask for its text as keys typed in it do.
        const bool keysWentHere = !predictionCarriesOver && host_.keysWentInto(input);
        host_.cancelInFlightWork(false);
        host_.scheduleEngineCacheReset();
        host_.forgetFieldMemory();
        host_.resetSuggestionState(true, false);
        s_.overlay.hide(Hide::focusedFieldChanged);
        host_.setPhase(SuggestionPipelinePhase::idle());
        (void)s_.interactionState.contextBuffer().update(input);

        // Let the engine prepare for the new field while the user settles in.
        host_.prewarmFor(input);

        if (predictionCarriesOver) {
            host_.scheduleSuggestion(std::chrono::milliseconds::zero());
        } else if (keysWentHere) {
            host_.resumeTypingIn(input);
        }
        return;
    }

    if (host_.typingPredictionContradicts(input)) {
        host_.restartTypingPrediction("Focus or surrounding text invalidated the typing prediction.");
        return;
    }
    if (s_.interactionState.tracked) {
        reconcileActiveSession(snapshot);
        return;
    }
    s_.overlay.hideIfVisible(Hide::noReadySuggestion);
    scheduleIfPublishedLate(input, firstFieldSinceShutdown);
}

// Work still debouncing or generating reads the newest text itself; only a
// pipeline at rest needs asking again: for text published after the poll
// handed the field on, or for keys typed before the field could be read.
void SuggestionFocusController::scheduleIfPublishedLate(const FocusedInputSnapshot& input,
                                                        bool firstFieldSinceShutdown) {
    const SuggestionPipelinePhase::Kind phase = host_.phase().kind;
    if (phase != SuggestionPipelinePhase::Kind::idle && phase != SuggestionPipelinePhase::Kind::failed) return;
    if (host_.scheduleForLatePublication(input)) return;
    // Keys typed while no field could be read, or while the focus was
    // leaving the field followed then for this one (it left for no field
    // first, as a window that hands its focus to another does).
    if (host_.hasUnreadKeys() || (firstFieldSinceShutdown && host_.keysWentInto(input))) host_.resumeTypingIn(input);
}

void SuggestionFocusController::adoptFieldFocusedAtStart(const FocusSnapshot& snapshot) {
    if (!snapshot.context || host_.disableReason(snapshot)) return;
    if (s_.interactionState.contextBuffer().currentContext() || s_.interactionState.tracked) return;
    (void)s_.interactionState.contextBuffer().update(*snapshot.context);
    host_.prewarmFor(*snapshot.context);
}

void SuggestionFocusController::reconcileActiveSession(const FocusSnapshot& snapshot) {
    if (!s_.interactionState.tracked) {
        s_.overlay.hideIfVisible(Hide::noReadySuggestion);
        return;
    }
    if (s_.interactionState.tracked->session.kind.kind == SuggestionKind::Kind::correction) {
        const ActiveSuggestionSession session = s_.interactionState.tracked->session;
        reconcileCorrectionSession(session, snapshot);
        return;
    }
    if (snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context) {
        const ActiveSuggestionSession before = s_.interactionState.tracked->session;
        const auto outcome = s_.interactionState.advanceTrackedSession(*snapshot.context);
        if (!outcome) {
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::noReadySuggestion), true);
            scheduleIfPublishedLate(*snapshot.context, false);
        } else if (const auto* invalid = outcome->invalid()) {
            logReconciliationMismatch(before, *snapshot.context, invalid->reason);
            invalidateActiveSuggestion(invalid->reason, true);
            scheduleIfPublishedLate(*snapshot.context, false);
        } else if (const auto* valid = outcome->valid()) {
            std::optional<std::size_t> advancement;
            if (valid->advancement) advancement = static_cast<std::size_t>(valid->advancement->advancedBy);
            applyReconciledSession(valid->liveContext, valid->session, advancement);
        }
        return;
    }
    if (isWaitingForHost()) return;
    invalidateActiveSuggestion(capabilityDetail(snapshot.capability), true);
}

void SuggestionFocusController::reconcileCorrectionSession(const ActiveSuggestionSession& session,
                                                           const FocusSnapshot& snapshot) {
    if (snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context) {
        if (session.kind.kind != SuggestionKind::Kind::correction) {
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::correctionSessionInvalid), true);
            return;
        }
        const FocusedInputSnapshot& input = *snapshot.context;
        const TrailingWordReading& reader = s_.wordReader;
        const auto completed = trailingCompletedWord(input.precedingText, reader);
        const bool unchanged =
            completed && completed->word == session.kind.typoWord && sessionsMatch(input, session.baseContext) &&
            input.textState() == session.baseContext.textState() && input.selection.length == 0 && !input.isSecure;
        if (!unchanged) invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::correctionFieldChanged), true);
        return;
    }
    if (isWaitingForHost()) return;
    invalidateActiveSuggestion(capabilityDetail(snapshot.capability), true);
}

void SuggestionFocusController::applyReconciledSession(const FocusedInputContext& liveContext,
                                                       const ActiveSuggestionSession& session,
                                                       std::optional<std::size_t> advancement) {
    host_.noteGeneration(liveContext.generation);

    if (session.isExhausted()) {
        host_.commitPreparedContinuation(session);
        endUsedUpSession(Hide::suggestionFullyConsumed, true, false, "session-exhausted",
                         advancement ? "The live field state fully consumed the active suggestion."
                                     : "The active suggestion was fully consumed.");
        return;
    }

    host_.setPhase(SuggestionPipelinePhase::ready());

    const std::string remaining = session.remainingVisibleText();
    const bool hostSettled = !isWaitingForHost();
    std::optional<double> millisecondsSinceAcceptance;
    if (const std::optional<platform::MonotonicTime> acceptedAt = host_.lastAcceptanceAt()) {
        const platform::Duration since = s_.runLoop.clock().now() - *acceptedAt;
        millisecondsSinceAcceptance = std::trunc(std::chrono::duration<double, std::milli>(since).count());
    }

    if (s_.overlay.needsRepresentation(remaining, liveContext, hostSettled, millisecondsSinceAcceptance))
        s_.overlay.show(remaining, liveContext, false);

    if (advancement) {
        host_.logStage(
            "session-reconciled", host_.latestWorkID(), liveContext.generation,
            "The live field state consumed " + std::to_string(*advancement) + " additional suggestion characters.");
    }
}

void SuggestionFocusController::logReconciliationMismatch(const ActiveSuggestionSession& session,
                                                          const FocusedInputSnapshot& rawContext,
                                                          std::string_view reason) {
    if (!log_.enabled(platform::LogLevel::debug)) return;
    namespace t = platform::text;
    const FocusedInputContext& base = session.baseContext;
    platform::LogMetadata metadata;
    metadata.reserve(12);
    metadata.emplace_back("stage", "reconcile-mismatch");
    metadata.emplace_back("reason", std::string(reason));
    metadata.emplace_back("base_preceding_tail", logEscaped(t::suffixGraphemes(base.precedingText, 24)));
    metadata.emplace_back("live_preceding_tail", logEscaped(t::suffixGraphemes(rawContext.precedingText, 24)));
    metadata.emplace_back("base_trailing_head", logEscaped(t::prefixGraphemes(base.trailingText, 16)));
    metadata.emplace_back("live_trailing_head", logEscaped(t::prefixGraphemes(rawContext.trailingText, 16)));
    metadata.emplace_back("base_preceding_count", t::graphemeCount(base.precedingText));
    metadata.emplace_back("live_preceding_count", t::graphemeCount(rawContext.precedingText));
    metadata.emplace_back("full_text", logEscaped(t::prefixGraphemes(session.fullText, 24)));
    metadata.emplace_back("consumed", session.consumedCharacterCount);
    metadata.emplace_back(
        "selection", std::to_string(rawContext.selection.location) + "+" + std::to_string(rawContext.selection.length));
    metadata.emplace_back("awaiting_insert_sync", isWaitingForHost());
    log_.debug(platform::LogMessage::userText("Reconciliation invalidated the session"), std::move(metadata));
}

// ---- Host inline-text hold ------------------------------------------------------------

bool SuggestionFocusController::updateHostMarkedTextHold(const FocusSnapshot& snapshot) {
    if (snapshot.context && hasMarkedText(*snapshot.context)) {
        holdForHostMarkedText();
        return true;
    }
    if (isHoldingForHostMarkedText_) {
        isHoldingForHostMarkedText_ = false;
        host_.logStage("host-marked-text-released", host_.latestWorkID(), host_.latestGenerationNumber(),
                       "The app committed or dropped its own inline text; resuming.");
    }
    return false;
}

void SuggestionFocusController::holdForHostMarkedText() {
    host_.cancelInFlightWork(false);
    const bool wasHolding = isHoldingForHostMarkedText_;
    isHoldingForHostMarkedText_ = true;
    s_.overlay.hideIfVisible(Hide::hostMarkedText);
    if (!s_.interactionState.tracked && host_.phase().kind != SuggestionPipelinePhase::Kind::disabled)
        host_.setPhase(SuggestionPipelinePhase::idle());
    if (!wasHolding) {
        host_.logStage("host-marked-text-hold", host_.latestWorkID(), host_.latestGenerationNumber(),
                       "Holding while the app shows its own inline prediction or composes text.");
    }
}

// ---- Typed-match advance and invalidation -----------------------------------------

bool SuggestionFocusController::advanceByTypedMatch(const std::string& typed, const ActiveSuggestionSession& session) {
    std::optional<ActiveSuggestionSession> advanced = s_.interactionState.advanceByTypedText(typed, session);
    if (!advanced) return false;

    if (host_.retainTypingPrediction(typed)) {
        if (advanced->isExhausted()) {
            s_.interactionState.tracked.reset();
            s_.overlay.hide(Hide::matchingPredictionContinues);
            host_.setPhase(SuggestionPipelinePhase::generating());
            return true;
        }
        host_.noteRenderedText(advanced->remainingVisibleText());
    } else {
        host_.cancelInFlightWork(true);
        if (advanced->isExhausted()) {
            host_.commitPreparedContinuation(session);
            endUsedUpSession(Hide::typedThroughSuggestion, true, true, "typed-match-exhausted",
                             "The user typed the remaining suggestion characters exactly.");
            return true;
        }
    }

    host_.setPhase(SuggestionPipelinePhase::ready());
    if (const FocusSnapshot& snapshot = s_.focusModel.snapshot(); snapshot.context)
        host_.prefetchContinuation(*advanced, *snapshot.context);

    const std::string remaining = advanced->remainingVisibleText();
    if (isHoldingForHostMarkedText_) {
        s_.overlay.hideIfVisible(Hide::hostMarkedText);
    } else {
        s_.overlay.advanceTyped(remaining, typed, session.baseContext);
    }

    host_.logStage("typed-match-advanced", host_.latestWorkID(), host_.latestGenerationNumber(),
                   "User typing matched the active suggestion tail exactly.");
    return true;
}

void SuggestionFocusController::endUsedUpSession(SuggestionOverlayBridge::HideReason hideReason, bool scheduleNext,
                                                 bool viaHostPublishPoll, std::string_view stage,
                                                 std::string_view message) {
    const std::optional<std::uint64_t> generation = host_.latestGenerationNumber();
    const bool keepsContinuation = host_.continuationOutlivesSession();
    host_.resetSuggestionState(false, keepsContinuation);
    s_.overlay.hide(hideReason);
    host_.setPhase(SuggestionPipelinePhase::idle());
    host_.cancelDeferredScreenContextRetirement();
    host_.logStage(stage, host_.latestWorkID(), generation, message);
    if (!scheduleNext) return;
    if (viaHostPublishPoll) {
        host_.startHostPublishPoll(false);
    } else {
        host_.scheduleSuggestion(std::chrono::milliseconds::zero());
    }
}

void SuggestionFocusController::invalidateActiveSuggestion(std::string_view reason, bool clearDiagnostics) {
    if (log_.enabled(platform::LogLevel::debug)) log_.debug("Invalidating active suggestion: " + std::string(reason));
    if (s_.interactionState.tracked &&
        s_.interactionState.tracked->session.kind.kind == SuggestionKind::Kind::continuation) {
        const ActiveSuggestionSession& session = s_.interactionState.tracked->session;
        s_.anchorCache.record(session.baseContext.focusedInputIdentityKey(), session.baseContext.precedingText,
                              session.fullText);
    }
    host_.cancelInFlightWork(false);
    host_.resetSuggestionState(clearDiagnostics, false);
    s_.overlay.hide(std::string(reason));
    host_.setPhase(SuggestionPipelinePhase::idle());
    host_.cancelDeferredScreenContextRetirement();
}

}  // namespace dravel
