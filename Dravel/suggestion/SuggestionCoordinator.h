#pragma once

// The one controller of the suggestion pipeline. It reacts to focus
// snapshots, key events, overlay reports, screen-context reports and
// permission, power and settings changes; it decides when to generate, asks
// the engine, guards and shows the result and carries out acceptance.
//
// Everything runs on the main thread. Asynchronous steps are posted for the
// coordinator, or the controller that posted them, as their owner (its
// `lifetime_`: the run loop drops them once the owner is gone) and check
// that their work is still wanted (a work ID, the context generation, the
// host-publication poll generation, a work ticket of the engine-cache reset
// or of a replacement check, the post-exhaustion backstop generation) before
// they touch anything; superseded work ends silently. The acceptance
// controller and work ahead reach the coordinator only through their host
// interfaces, which a private adapter (ControllerHost) implements.
//
// One keystroke, from the input monitor to the ghost text (a letter typed
// into a field with no suggestion on screen; the files in the order they
// take over):
//   Dravel/input/InputMonitor.cpp           the event tap classifies the key (a text mutation) and
//                                           calls the coordinator's `onEvent`
//   SuggestionCoordinator.cpp               the constructor installed that handler and the focus,
//                                           overlay and settings subscriptions, bound to `lifetime_`
//   SuggestionCoordinator+Input.cpp         handleCapturedInputEvent: stamps the field for the
//                                           typing cadence (SuggestionScheduler::recordKeystroke);
//                                           accept keys go to SuggestionAcceptanceController; with a
//                                           suggestion on screen handleInputEvent either advances it
//                                           (advanceByTypedMatch) or ends it, without one
//                                           handleInputEventWithoutSession ends work in flight; both
//                                           then start work ahead of the host
//   SuggestionWorkAhead.cpp                 speculateOnTypedCharacter (through the coordinator's
//                                           startSpeculativeRequest: a request against the text the
//                                           host is expected to publish) and startHostPublishPoll,
//                                           whose tick calls scheduleSuggestion once the host
//                                           published; a running typing prediction may instead
//                                           survive the character (retainTypingPrediction)
//   SuggestionCoordinator+Lifecycle.cpp     scheduleSuggestion (a prepared continuation may show at
//                                           once instead), then runScheduledWork
//   SuggestionScheduler.cpp                 the debounce window from the engine's latencies, and the
//                                           wait for a pending engine-cache reset
//   SuggestionWorkController.cpp            the debounce and generation tasks and the work ID that
//                                           tells current work from superseded work
//   SuggestionCoordinator+Prediction.cpp    runGenerationRequest: gates, typo intercept (to the
//                                           acceptance controller), anchor restore, the stamped
//                                           context and the request; launchGeneration hands both to
//                                           the generation task, runGeneration to the engine
//   SuggestionWorkAhead.cpp                 handlePartialResult / handleFinalResult: the typing
//                                           prediction rebases the answer onto what the host
//                                           published since, then deliverGeneratedResult
//   SuggestionCoordinator+Prediction.cpp    deliverGeneratedResult waits for a pause in typing
//                                           (SuggestionScheduler::waitForTypingPause);
//                                           continueDelivery drops stale, selected and echoed
//                                           results and settles a speculative bet;
//                                           applyGeneratedSuggestion asks the output guard
//   SuggestionOutputGuard.cpp               the seam verdict, dismissals and the final text
//   SuggestionCoordinator+Prediction.cpp    the session is tracked in SuggestionInteractionState,
//                                           the anchor cache keeps the text, work ahead prepares the
//                                           continuation after its last word
//   SuggestionOverlayBridge.cpp             show: the overlay geometry from the stamped context, the
//                                           presenter, the overlay controller draws the ghost text
// The overlay's state report comes back through handleOverlayStateChange,
// which also tells the acceptance controller whether its accept key is
// needed. Streamed partials take the same way from handlePartialResult
// through enqueueStreamedPartial to applyStreamedPartial.
//
// The operations are spread over several source files by concern:
//   SuggestionCoordinator.cpp              construction, lifecycle, resets, clipboard, stage log
//   SuggestionCoordinator+Lifecycle.cpp    scheduling, gating, focus snapshots, host inline-text hold,
//                                          screen-context changes
//   SuggestionCoordinator+Prediction.cpp   the request, result delivery, output guard, streaming
//   SuggestionCoordinator+Input.cpp        key events, typed-match advance and invalidation
// and the controllers that own their state:
//   SuggestionOverlayBridge                the only door to the overlay: geometry, hide reasons,
//                                          the overlay's last report, first-presentation timing
//   SuggestionOutputGuard                  seam guard and spelling verdicts, word-ending fallback,
//                                          dismissal memory, the final text
//   SuggestionScheduler                    debounce window, work tickets, engine-cache reset wait,
//                                          engine latency, typing cadence and the typing-pause wait
//   SuggestionAcceptanceController         accept keys and their routes, chunks, double tap, typo
//                                          corrections and replacements, the accepted-word total;
//                                          over AcceptKeyHold, the post-exhaustion window and the
//                                          accept presses it holds
//   SuggestionWorkAhead                    work ahead of the host under one policy: speculation on
//                                          typed characters, the host-publication poll, typing
//                                          prediction, the prepared continuation, the anchor prefetch

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/history/HistoryInterfaces.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionDebugLogger.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/suggestion/SuggestionAcceptanceController.h"
#include "Dravel/suggestion/SuggestionAvailabilityGate.h"
#include "Dravel/suggestion/SuggestionDeliveryController.h"
#include "Dravel/suggestion/SuggestionFocusController.h"
#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/suggestion/SuggestionRequestBuilder.h"
#include "Dravel/suggestion/SuggestionRequestController.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/SuggestionTypoCheck.h"
#include "Dravel/suggestion/SuggestionWorkAhead.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The suggestion-coordinator view of the settings model.
class SuggestionSettingsProviding {
public:
    virtual ~SuggestionSettingsProviding() = default;
    virtual SuggestionSettingsSnapshot settingsSnapshot() const = 0;
    // Every distinct snapshot, starting with the current one.
    virtual platform::Subscription subscribeSettingsSnapshot(
        std::function<void(const SuggestionSettingsSnapshot&)> handler) = 0;
};

// Everything the coordinator is built with. References must outlive it.
struct SuggestionCoordinatorDependencies {
    platform::RunLoop& runLoop;
    const platform::ProcessInfo& process;
    SuggestionPermissionProviding& permissionManager;
    SuggestionLowPowerModeProviding& lowPowerModeProvider;
    SuggestionFocusProviding& focusModel;
    SuggestionInputMonitoring& inputMonitor;
    // The accept tap control of the post-exhaustion window; absent in tests
    // that do not exercise it.
    InputMonitor* acceptTapInputMonitor = nullptr;
    SuggestionOverlayControlling& overlayController;
    SuggestionInserting& suggestionInserter;
    SuggestionGenerating& suggestionEngine;
    SuggestionSettingsProviding& suggestionSettings;
    ClipboardContextProviding& clipboardContextProvider;
    ClipboardRelevanceFiltering& clipboardRelevanceFilter;
    VisualContextCoordinating& visualContextCoordinator;
    SuggestionInteractionState& interactionState;
    SuggestionConfiguration configuration;
    platform::UserDefaults& userDefaults;
    CurrentWordSpellChecking& spellChecker;
    SuggestionQualityMetricsStoring& qualityMetricsStore;
    SymSpellCorrecting& symSpellCorrector;
    SpellingLanguageResolving& spellingLanguageResolver;
    DebugLogSink& debugLogSink;
    SuggestionHistoryProviding* historyProvider = nullptr;
};

class SuggestionControllerHost;

class SuggestionCoordinator {
public:
    explicit SuggestionCoordinator(SuggestionCoordinatorDependencies dependencies);
    virtual ~SuggestionCoordinator();
    SuggestionCoordinator(const SuggestionCoordinator&) = delete;
    SuggestionCoordinator& operator=(const SuggestionCoordinator&) = delete;

    // ---- Installed by the composition root ---------------------------------------------
    // Handed to every request build. The composition root installs the
    // secret redactor; without one no clipboard or screen text reaches a
    // prompt.
    PromptBuildServices promptBuildServices;
    // The inline commands see keys first.
    std::function<bool(const CapturedInputEvent&)> inlineCommandObserver;
    // Posts a held accept key to the host when its window closes without a
    // suggestion taking it.
    void setAcceptKeyReposter(AcceptKeyReposting* reposter) { acceptance_.setAcceptKeyReposter(reposter); }

    // ---- Events ------------------------------------------------------------------------
    // Key events, focus snapshots, overlay reports, screen-context reports and
    // permission, power and settings changes arrive through the subscriptions
    // and handlers the constructor installs; these come from the shell.
    void start();
    void stop();
    void prepareForRuntimeModelSwitch();

    // ---- Read-only views for the shell, the terminal host and tests -------------------
    platform::Published<VisualContextStatus>& visualContextStatus() { return visualContextStatus_; }
    platform::Published<std::optional<std::string>>& latestVisualContextText() { return latestVisualContextText_; }
    platform::Published<std::int64_t>& totalTabAcceptedWordCount() { return acceptance_.acceptedWordCount(); }
    const SuggestionPipelinePhase& state() const { return state_; }
    const OverlayState& overlayState() const { return overlay_.state(); }
    const SuggestionSettingsSnapshot& settingsSnapshot() const { return settingsSnapshot_; }
    const std::optional<std::uint64_t>& latestGenerationNumber() const { return requests_.latestGenerationNumber(); }

protected:
    // The controllers, for a test harness that drives one of them.
    SuggestionScheduler& scheduler() { return scheduler_; }
    SuggestionOutputGuard& outputGuard() { return outputGuard_; }
    SuggestionRequestBuilder& requestBuilder() { return builder_; }
    SuggestionAnchorCache& anchorCache() { return anchorCache_; }
    SuggestionAvailabilityGate& availability() { return gate_; }
    SuggestionRequestController& requests() { return requests_; }
    SuggestionDeliveryController& delivery() { return delivery_; }
    SuggestionFocusController& focus() { return focus_; }
    SuggestionAcceptanceController& acceptance() { return acceptance_; }
    SuggestionWorkAhead& workAhead() { return workAhead_; }
    bool hasDeferredScreenContextRetirement() const { return deferredScreenContextRetirement_.isActive(); }

private:
    friend class SuggestionControllerHost;

    // ---- Events ------------------------------------------------------------------------
    void handleSuggestionSettingsChange(const SuggestionSettingsSnapshot& snapshot);
    void handlePermissionChange();
    void handleLowPowerModeChange();
    void handleOverlayStateChange(const OverlayState& state);
    void handleVisualContextUpdate(const VisualContextStatus& status, const std::optional<std::string>& text);
    void handleInjectedContextReady(const FocusedInputIdentity& identity);
    std::optional<FocusedInputSnapshot> currentContextForVisualCapture();
    bool shouldConsumeAcceptKey() const;
    bool handleCapturedInputEvent(const CapturedInputEvent& event);
    void handleInputEvent(const CapturedInputEvent& event, const SuggestionInteractionState::TrackedSession& with);
    void handleInputEventWithoutSession(const CapturedInputEvent& event);
    void handleSuppressedSyntheticInput();

    // ---- Shared resets and the stage log --------------------------------------------------
    void cancelInFlightWork(bool preservingContinuation);
    void cancelDeferredScreenContextRetirement();
    void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation);
    // Ends every piece of work and state; see SuggestionAvailabilityHost.
    void shutDownPipeline(const std::string& reason, bool stopsVisualContext);
    // Forgets the anchored suggestions and the clipboard text of the field.
    void forgetFieldMemory();
    bool hasSuggestionActivity() const;
    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message, const std::optional<std::string>& prompt = std::nullopt,
                  const std::optional<std::string>& rawOutput = std::nullopt,
                  const std::optional<std::string>& normalizedOutput = std::nullopt);
    bool isDebugMode() const;

    // ---- Collaborators ---------------------------------------------------------------------
    platform::RunLoop& runLoop_;
    const platform::ProcessInfo& process_;
    SuggestionPermissionProviding& permissionManager_;
    SuggestionFocusProviding& focusModel_;
    SuggestionInputMonitoring& inputMonitor_;
    VisualContextCoordinating& visualContextCoordinator_;
    SuggestionInteractionState& interactionState_;
    platform::Logger log_;
    SuggestionDebugLogger logger_;

    // ---- Controllers -----------------------------------------------------------------------
    SuggestionScheduler scheduler_;
    SuggestionOverlayBridge overlay_;
    SuggestionOutputGuard outputGuard_;
    SuggestionTypoCheck typoCheck_;
    SuggestionRequestBuilder builder_;
    SuggestionAnchorCache anchorCache_;
    // The coordinator as its controllers see it.
    std::unique_ptr<SuggestionControllerHost> controllerHost_;
    SuggestionAvailabilityGate gate_;
    SuggestionRequestController requests_;
    SuggestionDeliveryController delivery_;
    SuggestionFocusController focus_;
    SuggestionAcceptanceController acceptance_;
    SuggestionWorkAhead workAhead_;

    // ---- Published -------------------------------------------------------------------------
    platform::Published<VisualContextStatus> visualContextStatus_;
    platform::Published<std::optional<std::string>> latestVisualContextText_;

    // ---- Pipeline --------------------------------------------------------------------------
    SuggestionPipelinePhase state_ = SuggestionPipelinePhase::idle();
    SuggestionSettingsSnapshot settingsSnapshot_;
    platform::TimerHandle deferredScreenContextRetirement_;
    platform::SubscriptionSet cancellables_;

    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
