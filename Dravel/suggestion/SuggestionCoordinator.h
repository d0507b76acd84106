#pragma once

// The suggestion pipeline's event router. It receives every event (key,
// focus snapshot, overlay report, settings, permission, power, screen-context
// report, runtime model switch), keeps the pipeline's phase and the shared
// resets, and hands the work to controllers that own their state. Controllers
// reach each other only through their host interfaces, all implemented by
// one adapter, SuggestionControllerHost. Everything runs on the main thread;
// asynchronous steps are bound to their owner's Lifetime and check a work ID
// or generation before they touch anything.
//
// One keystroke, from the input monitor to the ghost text (a letter typed
// into a field with no suggestion on screen), file by file:
//   1. Dravel/input/InputMonitor.cpp       the event tap classifies the key and calls `onEvent`
//   2. SuggestionCoordinator.cpp           handleCapturedInputEvent: the typing cadence notes the
//                                          letter (SuggestionScheduler); a running typing prediction
//                                          may keep it (TypingPredictionController), otherwise work
//                                          in flight ends
//   3. SuggestionWorkAhead.cpp             speculates on the character and polls until the host
//                                          publishes it, then asks for a suggestion
//   4. SuggestionRequestController.cpp     scheduleSuggestion debounces (SuggestionScheduler,
//                                          SuggestionWorkController); runGenerationRequest passes the
//                                          gates (SuggestionAvailabilityGate), builds the request
//                                          (SuggestionRequestBuilder) and runs it in the engine
//   5. TypingPredictionController.cpp      the engine's answer, rebased onto what the host published
//   6. SuggestionDeliveryController.cpp    waits for a pause in typing, drops stale answers, asks the
//                                          output guard (SuggestionOutputGuard), tracks the session
//   7. SuggestionOverlayBridge.cpp         shows it: the overlay draws the ghost text
// The overlay's report comes back to handleOverlayStateChange here.
//
// The controllers:
//   SuggestionAvailabilityGate       whether predictions and screen context are allowed; turning off
//   SuggestionFocusController        focus snapshots, the session's reconciliation with the field,
//                                    typed-match advance and invalidation, the host inline-text hold
//   SuggestionRequestController      scheduling, request gates, typo intercept, anchor restore,
//                                    speculative requests, the latest request ID and generation
//   SuggestionDeliveryController     final results and streamed partials up to the ghost text
//   SuggestionAcceptanceController   accept keys, chunks, double tap, typo corrections,
//                                    the post-exhaustion window
//   SuggestionWorkAhead              speculation, the host-publication poll, the prepared
//                                    continuation, the anchor prefetch (TypingPredictionController)
//   SuggestionScheduler              debounce window, work tickets, engine-cache reset, typing cadence
//   SuggestionOutputGuard            seam and spelling verdicts, dismissals, the final text
//   SuggestionOverlayBridge          the only door to the overlay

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
    // Whether an inline command's panel shows: it then takes the accept key,
    // and no ghost text shows beside it.
    std::function<bool()> inlineCommandShows;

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
    // The engines' measured latencies, for the benches.
    const EngineLatencyTracker& engineLatency() const { return scheduler_.engineLatency(); }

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
    // Whether a suggestion shows on screen, with the session it belongs to.
    bool showsSuggestion() const;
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
    // Hands the settings in force to every controller.
    void useSettingsSnapshot();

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
