// Scheduling and debounce, prediction gating, focus snapshot handling, the
// host inline-text hold and screen-context changes.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/HostNormalization.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/settings/PerAppRules.h"
#include "Dravel/session/SuggestionRequestGates.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace {

constexpr std::string_view kNoFocusedInputReason = "No focused text input.";
constexpr std::string_view kSecureFieldReason = "Secure text input is active.";
using Hide = SuggestionOverlayBridge::HideReason;

// The capability's reason text, or "Supported".
std::string capabilityDetail(const FocusCapability& capability) {
    return capability.kind == FocusCapability::Kind::supported ? std::string("Supported") : capability.reason;
}

bool hasMarkedText(const FocusedInputSnapshot& input) {
    return input.hostMarkedTextRange && input.hostMarkedTextRange->length > 0;
}

bool isWaitingForHost(const SuggestionInteractionState& interactionState) {
    return interactionState.tracked && !interactionState.tracked->lag.is(HostPublicationLag::Case::settled);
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

// ============================================================================
// Scheduling and debounce
// ============================================================================

void SuggestionCoordinator::scheduleSuggestion(std::int64_t elapsedMilliseconds) {
    if (workAhead_.presentPreparedContinuationIfPublished()) return;
    workAhead_.clearForNewSchedule();

    if (auto reason = disableReason(focusModel_.snapshot())) {
        disablePredictions(*reason, false);
        return;
    }

    const SuggestionScheduler::Debounce debounce =
        scheduler_.debounce(elapsedMilliseconds, settingsSnapshot_.selectedEngine,
                            settingsSnapshot_.debounceMilliseconds, lifetime_.bind([this](std::uint64_t id) { runScheduledWork(id); }));
    state_ = SuggestionPipelinePhase::debouncing();

    if (log_.enabled(platform::LogLevel::debug)) {
        logStage("debouncing", debounce.workID, std::nullopt,
                 "Debouncing (" + std::to_string(debounce.windowMilliseconds) + "ms window, " +
                     std::to_string(debounce.remainingMilliseconds) + "ms remaining) before generating.");
    }
}

void SuggestionCoordinator::runScheduledWork(std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID()) return;
    // A cache reset still running finishes first; the request then checks
    // again that this work is the newest.
    scheduler_.awaitPendingCacheReset(lifetime_.bind([this, workID] { runGenerationRequest(workID); }));
}

// ============================================================================
// Prediction gating
// ============================================================================

std::optional<std::string> SuggestionCoordinator::disableReason(const FocusSnapshot& snapshot) const {
    const SuggestionSettingsSnapshot& settings = settingsSnapshot_;
    if (!settings.isGloballyEnabled) return std::string("Dravel is turned off.");
    if (settings.isTemporarilyPaused) return std::string("Dravel is temporarily paused.");
    if (settings.isLowPowerModeAutoDisableEnabled && lowPowerModeProvider_.isLowPowerModeEnabled())
        return std::string("Dravel is paused because Low Power Mode is on.");
    if (snapshot.bundleIdentifier && settings.disabledAppBundleIdentifiers.contains(*snapshot.bundleIdentifier))
        return "Dravel is disabled in " + snapshot.applicationName + ".";
    if (snapshot.context && snapshot.context->focusedURLString) {
        if (auto host = normalizedHost(*snapshot.context->focusedURLString)) {
            if (hostMatchesAnyDomain(host, disabledDomains(userDefaults_))) return "Dravel is disabled on " + *host + ".";
        }
    }
    if (snapshot.bundleIdentifier && terminalBundleIdentifiers().contains(*snapshot.bundleIdentifier))
        return std::string("Dravel is not available in terminal apps.");
    if (!settings.suggestInIntegratedTerminals && snapshot.context && snapshot.context->isIntegratedTerminal)
        return std::string("Dravel is not available in the integrated terminal.");
    if (!permissionManager_.accessibilityGranted())
        return std::string("Accessibility permission is required before Dravel can react to typing.");
    if (snapshot.capability.kind != FocusCapability::Kind::supported) return snapshot.capability.reason;
    // A secret never reaches an engine, whatever the capability says.
    if (snapshot.context && snapshot.context->isSecure) return std::string(kSecureFieldReason);
    return std::nullopt;
}

void SuggestionCoordinator::reevaluatePredictionAvailability() {
    if (auto reason = disableReason(focusModel_.snapshot())) {
        disablePredictions(*reason, false);
    } else if (state_.kind == SuggestionPipelinePhase::Kind::disabled) {
        state_ = SuggestionPipelinePhase::idle();
    }
}

void SuggestionCoordinator::disablePredictions(const std::string& reason, bool preservingVisualContext) {
    overlay_.forgetInput();
    if (isAlreadyDisabled(reason)) return;
    log_.debug("Predictions disabled: " + reason);
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    if (!preservingVisualContext && !shouldKeepVisualContext(reason, focusModel_.snapshot()))
        visualContextCoordinator_.stop();
    interactionState_.contextBuffer().reset();
    interactionState_.tracked.reset();
    resetSuggestionState(true, false);
    overlay_.hide(reason);
    state_ = SuggestionPipelinePhase::disabled(reason);
}

bool SuggestionCoordinator::isAlreadyDisabled(const std::string& reason) const {
    return state_.kind == SuggestionPipelinePhase::Kind::disabled && state_.disabledReason == reason &&
           !overlay_.isVisible() && !interactionState_.tracked;
}

bool SuggestionCoordinator::allowsVisualContext(const FocusSnapshot& snapshot) const {
    if (settingsSnapshot_.isFastModeEnabled) return false;
    if (!permissionManager_.screenRecordingGranted()) return false;
    const SuggestionSettingsSnapshot& settings = settingsSnapshot_;
    if (!settings.isGloballyEnabled || settings.isTemporarilyPaused) return false;
    if (settings.isLowPowerModeAutoDisableEnabled && lowPowerModeProvider_.isLowPowerModeEnabled()) return false;
    if (snapshot.bundleIdentifier && settings.disabledAppBundleIdentifiers.contains(*snapshot.bundleIdentifier))
        return false;
    if (snapshot.context && snapshot.context->focusedURLString) {
        if (auto host = normalizedHost(*snapshot.context->focusedURLString);
            host && hostMatchesAnyDomain(host, disabledDomains(userDefaults_)))
            return false;
    }
    if (snapshot.bundleIdentifier && terminalBundleIdentifiers().contains(*snapshot.bundleIdentifier)) return false;
    if (!settings.suggestInIntegratedTerminals && snapshot.context && snapshot.context->isIntegratedTerminal)
        return false;
    return permissionManager_.accessibilityGranted();
}

bool SuggestionCoordinator::shouldKeepVisualContext(const std::string& whileDisabledWith,
                                                    const FocusSnapshot& snapshot) const {
    if (snapshot.capability.kind == FocusCapability::Kind::supported) return false;
    if (snapshot.capability.reason != whileDisabledWith) return false;
    if (!snapshot.context || snapshot.context->isSecure) return false;
    return allowsVisualContext(snapshot);
}

void SuggestionCoordinator::handlePermissionChange() {
    log_.debug("Permission state changed, reconciling");
    reevaluatePredictionAvailability();
    if (!permissionManager_.screenRecordingGranted()) visualContextCoordinator_.stop();
    const FocusSnapshot snapshot = focusModel_.snapshot();
    if (!disableReason(snapshot)) reconcileFocusSnapshot(snapshot);
}

void SuggestionCoordinator::handleLowPowerModeChange() {
    log_.debug("Low Power Mode state changed, reconciling");
    reevaluatePredictionAvailability();
    const FocusSnapshot snapshot = focusModel_.snapshot();
    if (!disableReason(snapshot)) reconcileFocusSnapshot(snapshot);
}

// ============================================================================
// Focus snapshot handling
// ============================================================================

void SuggestionCoordinator::handleFocusSnapshotChange(const FocusSnapshot& snapshot) {
    if (const auto absorbed = capabilityFlickerGate_.absorbFlicker(snapshot)) {
        if (log_.enabled(platform::LogLevel::trace)) {
            log_.trace("Focus snapshot flicker suppressed: app=" + snapshot.applicationName +
                       " capability=" + std::string(snapshot.capability.summary()) +
                       " detail=" + capabilityDetail(snapshot.capability) +
                       " pendingBlockedReads=" + std::to_string(*absorbed));
        }
        return;
    }
    if (log_.enabled(platform::LogLevel::trace)) {
        log_.trace("Focus snapshot changed: app=" + snapshot.applicationName +
                   " capability=" + std::string(snapshot.capability.summary()) +
                   " detail=" + capabilityDetail(snapshot.capability));
    }

    if (snapshot.context && allowsVisualContext(snapshot))
        visualContextCoordinator_.update(*snapshot.context, visualContextConfiguration());

    // Leaving the field ends a hold for the host's inline text, whatever
    // else this snapshot leads to.
    if (!snapshot.context) updateHostMarkedTextHold(snapshot);

    if (auto reason = disableReason(snapshot)) {
        disablePredictions(*reason, true);
    } else {
        reconcileFocusSnapshot(snapshot);
    }
}

void SuggestionCoordinator::reconcileFocusSnapshot(const FocusSnapshot& snapshot) {
    if (!snapshot.context) {
        updateHostMarkedTextHold(snapshot);
        disablePredictions(std::string(kNoFocusedInputReason), false);
        return;
    }
    if (updateHostMarkedTextHold(snapshot)) return;

    const FocusedInputSnapshot& input = *snapshot.context;

    workAhead_.discardPreparedContinuationOutside(input);

    if (allowsVisualContext(snapshot)) visualContextCoordinator_.update(input, visualContextConfiguration());

    if (state_.kind == SuggestionPipelinePhase::Kind::disabled) state_ = SuggestionPipelinePhase::idle();

    if (interactionState_.reconcileStoredSession(input)) {
        const bool predictionCarriesOver = workAhead_.typingPredictionCarriesOver(input);
        cancelInFlightWork(false);
        scheduler_.scheduleEngineCacheReset();
        suggestionAnchorCache_ = SuggestionAnchorCache(runLoop_.clock());
        clipboardPrefaceMemo_.reset();
        resetSuggestionState(true, false);
        overlay_.hide(Hide::focusedFieldChanged);
        state_ = SuggestionPipelinePhase::idle();
        (void)interactionState_.contextBuffer().update(input);

        // Let the engine prepare for the new field while the user settles in.
        runLoop_.post(lifetime_, [this, input, settings = settingsSnapshot_, configuration = configuration_] {
            scheduler_.awaitPendingCacheReset(lifetime_.bind([this, input, settings, configuration] {
                if (input.isSecure) return;
                const FocusedInputContext context(input, 0);
                const std::optional<std::string> clipboardText = clipboardContext(input);
                std::optional<std::string> screenText;
                if (permissionManager_.screenRecordingGranted())
                    screenText = visualContextCoordinator_.excerptText(context);
                std::vector<std::string> historyExamples;
                if (historyProvider_) historyExamples = historyProvider_->historyExamples(context, settings.selectedEngine);
                const SuggestionRequestBuildResult built =
                    SuggestionRequest::build(SuggestionCaretContext::from(context, context.generation), settings,
                                             configuration, clipboardText, screenText, historyExamples,
                                             promptBuildServices);
                suggestionEngine_.prewarm(built.request);
            }));
        });

        if (predictionCarriesOver) scheduleSuggestion(0);
        return;
    }

    if (workAhead_.typingPrediction() && !workAhead_.typingPrediction()->matches(input)) {
        workAhead_.restartTypingPrediction("Focus or surrounding text invalidated the typing prediction.");
        return;
    }
    if (interactionState_.tracked) {
        reconcileActiveSession(snapshot);
        return;
    }
    overlay_.hideIfVisible(Hide::noReadySuggestion);
}

void SuggestionCoordinator::reconcileActiveSession(const FocusSnapshot& snapshot) {
    if (!interactionState_.tracked) {
        overlay_.hideIfVisible(Hide::noReadySuggestion);
        return;
    }
    if (interactionState_.tracked->session.kind.kind == SuggestionKind::Kind::correction) {
        const ActiveSuggestionSession session = interactionState_.tracked->session;
        reconcileCorrectionSession(session, snapshot);
        return;
    }
    if (snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context) {
        const ActiveSuggestionSession before = interactionState_.tracked->session;
        const auto outcome = interactionState_.advanceTrackedSession(*snapshot.context);
        if (!outcome) {
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::noReadySuggestion), true);
        } else if (const auto* invalid = outcome->invalid()) {
            logReconciliationMismatch(before, *snapshot.context, invalid->reason);
            invalidateActiveSuggestion(invalid->reason, true);
        } else if (const auto* valid = outcome->valid()) {
            std::optional<std::size_t> advancement;
            if (valid->advancement) advancement = static_cast<std::size_t>(valid->advancement->advancedBy);
            applyReconciledSession(valid->liveContext, valid->session, advancement);
        }
        return;
    }
    if (isWaitingForHost(interactionState_)) return;
    invalidateActiveSuggestion(capabilityDetail(snapshot.capability), true);
}

void SuggestionCoordinator::reconcileCorrectionSession(const ActiveSuggestionSession& session,
                                                       const FocusSnapshot& snapshot) {
    if (snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context) {
        if (session.kind.kind != SuggestionKind::Kind::correction) {
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::correctionSessionInvalid), true);
            return;
        }
        const FocusedInputSnapshot& input = *snapshot.context;
        const TrailingWordReading& reader = spellChecker_;
        const auto completed = trailingCompletedWord(input.precedingText, reader);
        const bool unchanged = completed && completed->word == session.kind.typoWord &&
                               sessionsMatch(input, session.baseContext) &&
                               input.textState() == session.baseContext.textState() && input.selection.length == 0 &&
                               !input.isSecure;
        if (!unchanged)
            invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::correctionFieldChanged), true);
        return;
    }
    if (isWaitingForHost(interactionState_)) return;
    invalidateActiveSuggestion(capabilityDetail(snapshot.capability), true);
}

void SuggestionCoordinator::applyReconciledSession(const FocusedInputContext& liveContext,
                                                   const ActiveSuggestionSession& session,
                                                   std::optional<std::size_t> advancement) {
    latestGenerationNumber_ = liveContext.generation;

    if (session.isExhausted()) {
        workAhead_.commitPreparedContinuation(session);
        endUsedUpSession(Hide::suggestionFullyConsumed, true, false,
                         "session-exhausted",
                         advancement ? "The live field state fully consumed the active suggestion."
                                     : "The active suggestion was fully consumed.");
        return;
    }

    state_ = SuggestionPipelinePhase::ready();

    const std::string remaining = session.remainingVisibleText();
    const bool hostSettled = !isWaitingForHost(interactionState_);
    std::optional<double> millisecondsSinceAcceptance;
    if (const std::optional<double> acceptedAt = acceptance_.lastAcceptanceAt())
        millisecondsSinceAcceptance = std::trunc((uptimeSeconds() - *acceptedAt) * 1000.0);

    if (overlay_.needsRepresentation(remaining, liveContext, hostSettled, millisecondsSinceAcceptance))
        overlay_.show(remaining, liveContext, false);

    if (advancement) {
        logStage("session-reconciled", scheduler_.latestWorkID(), liveContext.generation,
                 "The live field state consumed " + std::to_string(*advancement) + " additional suggestion characters.");
    }
}

void SuggestionCoordinator::logReconciliationMismatch(const ActiveSuggestionSession& session,
                                                      const FocusedInputSnapshot& rawContext, std::string_view reason) {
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
    metadata.emplace_back("selection", std::to_string(rawContext.selection.location) + "+" +
                                           std::to_string(rawContext.selection.length));
    metadata.emplace_back("awaiting_insert_sync", isWaitingForHost(interactionState_));
    log_.debug(platform::LogMessage::userText("Reconciliation invalidated the session"), std::move(metadata));
}

// ============================================================================
// Host inline-text hold
// ============================================================================

bool SuggestionCoordinator::updateHostMarkedTextHold(const FocusSnapshot& snapshot) {
    if (snapshot.context && hasMarkedText(*snapshot.context)) {
        holdForHostMarkedText();
        return true;
    }
    if (isHoldingForHostMarkedText_) {
        isHoldingForHostMarkedText_ = false;
        logStage("host-marked-text-released", scheduler_.latestWorkID(), latestGenerationNumber_,
                 "The app committed or dropped its own inline text; resuming.");
    }
    return false;
}

void SuggestionCoordinator::holdForHostMarkedText() {
    cancelInFlightWork(false);
    const bool wasHolding = isHoldingForHostMarkedText_;
    isHoldingForHostMarkedText_ = true;
    overlay_.hideIfVisible(Hide::hostMarkedText);
    if (!interactionState_.tracked && state_.kind != SuggestionPipelinePhase::Kind::disabled)
        state_ = SuggestionPipelinePhase::idle();
    if (!wasHolding) {
        logStage("host-marked-text-hold", scheduler_.latestWorkID(), latestGenerationNumber_,
                 "Holding while the app shows its own inline prediction or composes text.");
    }
}

// ============================================================================
// Screen-context changes
// ============================================================================

void SuggestionCoordinator::handleInjectedContextReady(const FocusedInputIdentity& identity) {
    {
        const FocusSnapshot& snapshot = focusModel_.snapshot();
        if (!snapshot.context || snapshot.context->elementIdentifier != identity.elementIdentifier ||
            snapshot.context->focusChangeSequence != identity.focusChangeSequence)
            return;
        if (screenContextTerminalBundleIdentifiers().contains(snapshot.context->bundleIdentifier)) return;
    }

    const std::int64_t remainingHold =
        remainingPostAcceptHoldMilliseconds(acceptance_.lastAcceptanceAt(), postAcceptHoldMilliseconds_, uptimeSeconds());

    deferredScreenContextRetirement_.cancel();
    deferredScreenContextRetirement_ = platform::TimerHandle();

    if (remainingHold == 0) {
        suggestionAnchorCache_ = SuggestionAnchorCache(runLoop_.clock());
        clipboardPrefaceMemo_.reset();
        cancelInFlightWork(false);
        resetSuggestionState(false, false);
        overlay_.hide(Hide::screenContextChanged);
        // An immediate capture, with the poll back-off reset.
        focusModel_.refreshNow();
        if (caretIsAtWordBoundary(focusModel_.snapshot(), identity.elementIdentifier, identity.focusChangeSequence))
            scheduleSuggestion(0);
        return;
    }

    logStage("screen-context-held", scheduler_.latestWorkID(), latestGenerationNumber_,
             "Deferred a screen-context change for " + std::to_string(remainingHold) + "ms after an accept.");
    deferredScreenContextRetirement_ =
        runLoop_.postAfter(std::chrono::milliseconds(remainingHold), lifetime_, [this, identity] {
                               deferredScreenContextRetirement_ = platform::TimerHandle();
                               handleInjectedContextReady(identity);
                           });
}

}  // namespace dravel
