#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/session/SuggestionRequestGates.h"
#include "Dravel/suggestion/SuggestionControllerHost.h"
#include "Platform/foundation/Text.h"

#include <chrono>

namespace dravel {

namespace {

using Hide = SuggestionOverlayBridge::HideReason;
using Kind = CapturedInputEvent::Kind;

constexpr std::size_t kMismatchExpectedCharacters = 24;
// How long a screen-context change waits after an accepted suggestion.
constexpr std::chrono::milliseconds kPostAcceptHold{500};

bool isEditingOrMoving(Kind kind) {
    return kind == Kind::textMutation || kind == Kind::navigation || kind == Kind::shortcutMutation ||
           kind == Kind::dismissal;
}

}  // namespace

SuggestionCoordinator::SuggestionCoordinator(SuggestionCoordinatorDependencies d)
    : runLoop_(d.runLoop),
      process_(d.process),
      permissionManager_(d.permissionManager),
      focusModel_(d.focusModel),
      inputMonitor_(d.inputMonitor),
      visualContextCoordinator_(d.visualContextCoordinator),
      interactionState_(d.interactionState),
      log_(DravelLog::suggestion()),
      logger_(d.process, d.debugLogSink),
      scheduler_(d.runLoop, d.suggestionEngine),
      overlay_(d.overlayController, d.runLoop.clock(), d.process,
               [this] {
                   return SuggestionOverlayBridge::LogStamp{scheduler_.latestWorkID(), requests_.latestRequestID()};
               },
               [this] { return inlineCommandShows && inlineCommandShows(); }),
      outputGuard_(d.spellChecker, d.symSpellCorrector, d.spellingLanguageResolver),
      typoCheck_(d.spellChecker, d.symSpellCorrector, d.spellingLanguageResolver),
      builder_(SuggestionRequestBuilder::Services{d.clipboardContextProvider, d.clipboardRelevanceFilter,
                                                  d.visualContextCoordinator, d.permissionManager, d.historyProvider,
                                                  promptBuildServices},
               d.configuration),
      anchorCache_(d.runLoop.clock()),
      controllerHost_(std::make_unique<SuggestionControllerHost>(*this)),
      gate_(SuggestionAvailabilityGate::Services{d.focusModel, d.permissionManager, d.lowPowerModeProvider,
                                                 d.userDefaults},
            *controllerHost_),
      requests_(SuggestionRequestController::Services{d.runLoop, d.focusModel, d.interactionState, scheduler_,
                                                      d.suggestionEngine, outputGuard_, overlay_, builder_,
                                                      anchorCache_, typoCheck_, d.userDefaults},
                *controllerHost_),
      delivery_(SuggestionDeliveryController::Services{d.runLoop, d.focusModel, d.interactionState, scheduler_,
                                                       outputGuard_, overlay_, d.qualityMetricsStore, anchorCache_},
                *controllerHost_),
      focus_(SuggestionFocusController::Services{d.runLoop, d.focusModel, d.interactionState, overlay_,
                                                 d.spellChecker, anchorCache_},
             *controllerHost_),
      acceptance_(SuggestionAcceptanceController::Services{d.runLoop, d.focusModel, d.interactionState, overlay_,
                                                           d.suggestionInserter, d.inputMonitor, d.spellChecker,
                                                           d.qualityMetricsStore, d.userDefaults},
                  *controllerHost_),
      workAhead_(SuggestionWorkAhead::Services{d.runLoop, d.focusModel, d.interactionState, scheduler_,
                                               d.suggestionEngine, outputGuard_, d.spellChecker, d.userDefaults},
                 *controllerHost_),
      visualContextStatus_(VisualContextStatus::idle()),
      latestVisualContextText_(std::nullopt) {
    settingsSnapshot_ = d.suggestionSettings.settingsSnapshot();
    useSettingsSnapshot();

    visualContextStatus_.set(visualContextCoordinator_.status());
    latestVisualContextText_.set(visualContextCoordinator_.readyExcerptText());

    cancellables_.insert(focusModel_.subscribeSnapshot(lifetime_.bind([this](const FocusSnapshot& snapshot) {
        focus_.handleFocusSnapshotChange(snapshot);
    })));
    cancellables_.insert(
        permissionManager_.accessibilityGrantedPublisher(lifetime_.bind([this](bool) { handlePermissionChange(); })));
    // The screen-recording publisher speaks before the manager stores the new
    // value: reconcile on the next turn, when every reader sees it.
    cancellables_.insert(permissionManager_.screenRecordingGrantedPublisher(lifetime_.bind([this](bool) {
        runLoop_.post(lifetime_, [this] { handlePermissionChange(); });
    })));
    cancellables_.insert(
        d.lowPowerModeProvider.lowPowerModePublisher(lifetime_.bind([this](bool) { handleLowPowerModeChange(); })));

    const platform::LifetimeHandle alive = lifetime_;
    inputMonitor_.onEvent = [this, alive](const CapturedInputEvent& event) {
        return alive.isAlive() && handleCapturedInputEvent(event);
    };
    inputMonitor_.onSuppressedSyntheticInput = lifetime_.bind([this] { handleSuppressedSyntheticInput(); });
    inputMonitor_.shouldConsumeAcceptKeyProvider = [this, alive] {
        return alive.isAlive() && shouldConsumeAcceptKey();
    };
    overlay_.connect(lifetime_.bind([this](const OverlayState& state) { handleOverlayStateChange(state); }));
    visualContextCoordinator_.onStateChange =
        lifetime_.bind([this](const VisualContextStatus& status, const std::optional<std::string>& text) {
            handleVisualContextUpdate(status, text);
        });
    visualContextCoordinator_.onInjectedContextReady =
        lifetime_.bind([this](const FocusedInputIdentity& identity) { handleInjectedContextReady(identity); });
    visualContextCoordinator_.refreshContextProvider = [this, alive]() -> std::optional<FocusedInputSnapshot> {
        if (!alive.isAlive()) return std::nullopt;
        return currentContextForVisualCapture();
    };

    // The settings publisher delivers the current snapshot first; that one
    // is already in force.
    auto skippedFirst = std::make_shared<bool>(false);
    cancellables_.insert(d.suggestionSettings.subscribeSettingsSnapshot(
        lifetime_.bind([this, skippedFirst](const SuggestionSettingsSnapshot& snapshot) {
            if (!*skippedFirst) {
                *skippedFirst = true;
                return;
            }
            handleSuggestionSettingsChange(snapshot);
        })));
    // A publisher that has no current value leaves nothing to skip.
    *skippedFirst = true;
}

SuggestionCoordinator::~SuggestionCoordinator() { lifetime_.invalidate(); }

bool SuggestionCoordinator::isDebugMode() const { return process_.contains(DravelDebugOptions::debugArgument); }

// ---- Lifecycle ---------------------------------------------------------------

void SuggestionCoordinator::useSettingsSnapshot() {
    outputGuard_.useSettings(settingsSnapshot_);
    typoCheck_.useSettings(settingsSnapshot_);
    builder_.useSettings(settingsSnapshot_);
    gate_.useSettings(settingsSnapshot_);
    requests_.useSettings(settingsSnapshot_);
    delivery_.useSettings(settingsSnapshot_);
    acceptance_.useSettings(settingsSnapshot_);
    workAhead_.useSettings(settingsSnapshot_);
}

void SuggestionCoordinator::start() {
    log_.info("Suggestion coordinator starting");
    gate_.reevaluatePredictionAvailability();
    focus_.adoptFieldFocusedAtStart(focusModel_.snapshot());
}

void SuggestionCoordinator::stop() {
    log_.info("Suggestion coordinator stopping");
    overlay_.forgetInput();
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    visualContextCoordinator_.stop();
    overlay_.hide(SuggestionOverlayBridge::HideReason::stopped);
    inputMonitor_.onEvent = nullptr;
    inputMonitor_.onSuppressedSyntheticInput = nullptr;
    overlay_.disconnect();
    visualContextCoordinator_.onStateChange = nullptr;
    visualContextCoordinator_.onInjectedContextReady = nullptr;
    visualContextCoordinator_.refreshContextProvider = nullptr;
}

void SuggestionCoordinator::prepareForRuntimeModelSwitch() {
    log_.info("Preparing for runtime model switch, clearing active state");
    overlay_.forgetInput();
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    interactionState_.contextBuffer().reset();
    interactionState_.tracked.reset();
    visualContextCoordinator_.stop();
    resetSuggestionState(true, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::runtimeModelSwitching);
    state_ = SuggestionPipelinePhase::idle();
}

void SuggestionCoordinator::handleSuggestionSettingsChange(const SuggestionSettingsSnapshot& snapshot) {
    if (snapshot == settingsSnapshot_) return;
    log_.info("Settings changed, resetting suggestion state");
    settingsSnapshot_ = snapshot;
    useSettingsSnapshot();
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    resetSuggestionState(true, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::settingsChanged);
    state_ = SuggestionPipelinePhase::idle();

    visualContextCoordinator_.stop();
    const FocusSnapshot& current = focusModel_.snapshot();
    if (current.context && gate_.allowsVisualContext(current))
        visualContextCoordinator_.update(*current.context, gate_.visualContextConfiguration());

    if (!gate_.disableReason(focusModel_.snapshot())) requests_.scheduleSuggestion(std::chrono::milliseconds::zero());
}

bool SuggestionCoordinator::shouldConsumeAcceptKey() const {
    return overlay_.isVisible() || acceptance_.isWatchingAcceptKey();
}

void SuggestionCoordinator::handleOverlayStateChange(const OverlayState& state) {
    overlay_.noteState(state);
    acceptance_.overlayVisibilityChanged(state.isVisible());
}

void SuggestionCoordinator::handleVisualContextUpdate(const VisualContextStatus& status,
                                                      const std::optional<std::string>& text) {
    const bool withdrawn = latestVisualContextText_.get().has_value() && !text.has_value();
    visualContextStatus_.set(status);
    latestVisualContextText_.set(text);
    if (!withdrawn) return;
    anchorCache_ = SuggestionAnchorCache(runLoop_.clock());
    cancelInFlightWork(false);
    // A suggestion on screen stays while its text is still right for the
    // field: the screen's text going stale says nothing against it, and a
    // Tab meant for it must find it there.
    if (showsSuggestion()) return;
    resetSuggestionState(false, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::screenContextInvalidated);
    if (state_.kind != SuggestionPipelinePhase::Kind::disabled) state_ = SuggestionPipelinePhase::idle();
}

bool SuggestionCoordinator::showsSuggestion() const { return overlay_.isVisible() && interactionState_.tracked; }

std::optional<FocusedInputSnapshot> SuggestionCoordinator::currentContextForVisualCapture() {
    const platform::LifetimeHandle alive = lifetime_;
    focusModel_.refreshNow();
    // The refresh may have run the snapshot handler, which cannot end this
    // object's life; the check mirrors the owner check of the callback.
    if (!alive.isAlive()) return std::nullopt;
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (!snapshot.context || snapshot.context->isSecure || !gate_.allowsVisualContext(snapshot)) return std::nullopt;
    return *snapshot.context;
}

void SuggestionCoordinator::logStage(std::string_view stage, std::uint64_t workID,
                                     std::optional<std::uint64_t> generation, std::string_view message,
                                     const std::optional<std::string>& prompt,
                                     const std::optional<std::string>& rawOutput,
                                     const std::optional<std::string>& normalizedOutput) {
    if (isDebugMode()) {
        using Kind = SuggestionDebugLogger::DumpKind;
        if (prompt) logger_.dump(Kind::promptInput, stage, workID, generation, *prompt);
        if (rawOutput) logger_.dump(Kind::rawOutput, stage, workID, generation, *rawOutput);
        if (normalizedOutput) logger_.dump(Kind::normalizedOutput, stage, workID, generation, *normalizedOutput);
        if (stage == "failed")
            logger_.writeErrorLine(SuggestionDebugLogger::errorLine(stage, workID, generation, message));
    }
    if (!log_.enabled(platform::LogLevel::debug)) return;
    platform::LogMetadata metadata;
    metadata.reserve(4);
    metadata.emplace_back("stage", std::string(stage));
    metadata.emplace_back("work_id", std::to_string(workID));
    metadata.emplace_back("request_id", requests_.latestRequestID() ? *requests_.latestRequestID() : std::string("req_none"));
    if (generation) metadata.emplace_back("generation", std::to_string(*generation));
    log_.debug(platform::LogMessage(std::string(message)), std::move(metadata));
}

void SuggestionCoordinator::handlePermissionChange() {
    log_.debug("Permission state changed, reconciling");
    gate_.reevaluatePredictionAvailability();
    if (!permissionManager_.screenRecordingGranted()) visualContextCoordinator_.stop();
    const FocusSnapshot snapshot = focusModel_.snapshot();
    if (!gate_.disableReason(snapshot)) focus_.reconcileFocusSnapshot(snapshot);
}

void SuggestionCoordinator::handleLowPowerModeChange() {
    log_.debug("Low Power Mode state changed, reconciling");
    gate_.reevaluatePredictionAvailability();
    const FocusSnapshot snapshot = focusModel_.snapshot();
    if (!gate_.disableReason(snapshot)) focus_.reconcileFocusSnapshot(snapshot);
}

// ---- Screen-context changes ---------------------------------------------------------

void SuggestionCoordinator::handleInjectedContextReady(const FocusedInputIdentity& identity) {
    {
        const FocusSnapshot& snapshot = focusModel_.snapshot();
        if (!snapshot.context || snapshot.context->elementIdentifier != identity.elementIdentifier ||
            snapshot.context->focusChangeSequence != identity.focusChangeSequence)
            return;
        if (screenContextTerminalBundleIdentifiers().contains(snapshot.context->bundleIdentifier)) return;
    }

    const std::chrono::milliseconds remainingHold =
        remainingPostAcceptHold(acceptance_.lastAcceptanceAt(), kPostAcceptHold, runLoop_.clock().now());

    deferredScreenContextRetirement_.cancel();
    deferredScreenContextRetirement_ = platform::TimerHandle();

    if (remainingHold == std::chrono::milliseconds::zero()) {
        forgetFieldMemory();
        cancelInFlightWork(false);
        // A suggestion on screen stays until the one made with the new
        // context replaces it (or the field moves on): hidden meanwhile it
        // would blink out, and a Tab in that moment would be typed.
        if (!showsSuggestion()) {
            resetSuggestionState(false, false);
            overlay_.hide(Hide::screenContextChanged);
        }
        // An immediate capture, with the poll back-off reset.
        focusModel_.refreshNow();
        if (caretIsAtWordBoundary(focusModel_.snapshot(), identity.elementIdentifier, identity.focusChangeSequence))
            requests_.scheduleSuggestion(std::chrono::milliseconds::zero());
        return;
    }

    logStage("screen-context-held", scheduler_.latestWorkID(), requests_.latestGenerationNumber(),
             "Deferred a screen-context change for " + std::to_string(remainingHold.count()) + "ms after an accept.");
    deferredScreenContextRetirement_ =
        runLoop_.postAfter(remainingHold, lifetime_, [this, identity] {
                               deferredScreenContextRetirement_ = platform::TimerHandle();
                               handleInjectedContextReady(identity);
                           });
}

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

    if (auto reason = gate_.disableReason(focusModel_.snapshot())) {
        if (event.kind == Kind::textMutation) workAhead_.noteKeyTypedUnread();
        gate_.disablePredictions(*reason, false);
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

    if (event.kind == Kind::textMutation && workAhead_.typing().retainTypingPrediction(event.characters)) return false;
    handleInputEventWithoutSession(event);
    return false;
}

void SuggestionCoordinator::handleInputEvent(const CapturedInputEvent& event,
                                             const SuggestionInteractionState::TrackedSession& with) {
    switch (event.kind) {
        case Kind::textMutation: {
            if (focus_.advanceByTypedMatch(event.characters, with.session)) return;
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
            focus_.invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::typing), false);
            workAhead_.speculateOnTypedCharacter(event, with.session);
            workAhead_.startHostPublishPoll(false);
            return;
        }
        case Kind::navigation:
            focus_.invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::navigation), false);
            return;
        case Kind::shortcutMutation:
            focus_.invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::shortcut), false);
            workAhead_.startHostPublishPoll(false);
            return;
        case Kind::dismissal:
            focus_.invalidateActiveSuggestion(SuggestionOverlayBridge::text(Hide::dismissalKey), false);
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
    logStage("suppressed-synthetic-input", scheduler_.latestWorkID(), requests_.latestGenerationNumber(),
             "Ignored Dravel's own synthetic key event.");
}

// ---- Shared resets --------------------------------------------------------------

void SuggestionCoordinator::cancelInFlightWork(bool preservingContinuation) {
    workAhead_.cancel(preservingContinuation);
    delivery_.cancelDelayedPresentation();
    scheduler_.work().invalidate();
}

void SuggestionCoordinator::cancelDeferredScreenContextRetirement() {
    if (!deferredScreenContextRetirement_.isActive()) return;
    deferredScreenContextRetirement_.cancel();
    deferredScreenContextRetirement_ = platform::TimerHandle();
    forgetFieldMemory();
}

void SuggestionCoordinator::forgetFieldMemory() {
    anchorCache_ = SuggestionAnchorCache(runLoop_.clock());
    builder_.forgetClipboardMemo();
}

void SuggestionCoordinator::resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) {
    workAhead_.allowPrefetch();
    if (!preservingContinuation) workAhead_.forgetPreparedContinuation();
    delivery_.endStreaming();
    acceptance_.forgetLastAcceptedTail();
    outputGuard_.beginRequest();
    interactionState_.tracked.reset();
    if (clearingRequestIdentity) {
        requests_.forgetRequestIdentity();
    }
}

void SuggestionCoordinator::shutDownPipeline(const std::string& reason, bool stopsVisualContext) {
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    if (stopsVisualContext) visualContextCoordinator_.stop();
    interactionState_.contextBuffer().reset();
    interactionState_.tracked.reset();
    resetSuggestionState(true, false);
    overlay_.hide(reason);
}

bool SuggestionCoordinator::hasSuggestionActivity() const {
    using Kind = SuggestionPipelinePhase::Kind;
    return overlay_.isVisible() || interactionState_.tracked.has_value() || state_.kind == Kind::debouncing ||
           state_.kind == Kind::generating || state_.kind == Kind::ready || state_.kind == Kind::failed;
}

}  // namespace dravel
