#pragma once

#include "Dravel/app/AppContext.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Dravel/focus/CalendarAccessibilityCaptureGuard.h"
#include "Dravel/focus/ChromiumAccessibilityEnabler.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/focus/ScreenCoordinates.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Dravel/app/updates/AppUpdateManager.h"
#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/input/InputSuppressionController.h"
#include "Dravel/input/KeyboardInputSourceMonitor.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/context/ClipboardContextProvider.h"
#include "Dravel/context/ClipboardRelevanceFilter.h"
#include "Dravel/context/OCRWorkGate.h"
#include "Dravel/context/ScreenshotContextGenerator.h"
#include "Dravel/context/ScreenshotDebugDump.h"
#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/context/VisualContextCoordinator.h"
#include "Dravel/context/WindowScreenshotService.h"
#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/engines/SuggestionEngineRouter.h"
#include "Dravel/history/TypingHistoryPhraseEngine.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/metrics/PerformanceMetricsStore.h"
#include "Dravel/models/Aria2Provisioner.h"
#include "Dravel/models/ui/Aria2InstallConsentPrompt.h"
#include "Dravel/models/HuggingFaceAPIClient.h"
#include "Dravel/models/HuggingFaceSearchService.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"
#include "Dravel/metrics/SuggestionQualityMetricsStore.h"
#include "Dravel/metrics/ProcessResourceSampler.h"
#include "Dravel/metrics/SystemMetricsStore.h"
#include "Dravel/metrics/debugoverlay/FocusDebugOverlayController.h"
#include "Dravel/overlay/ActivationIndicatorController.h"
#include "Dravel/overlay/OverlayController.h"
#include "Dravel/overlay/OverlayTypefaces.h"
#include "Dravel/suggestion/SuggestionCoordinator.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"
#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostFontRegistry.h"
#include "Dravel/typeface/HostTypefaceResolver.h"
#include "Dravel/writing/CurrentWordSpellChecker.h"
#include "Dravel/writing/SpellingLanguageResolver.h"
#include "Dravel/writing/SymSpellCorrector.h"
#include "Dravel/writing/capture/EmojiPickerController.h"
#include "Dravel/writing/capture/InlineCommandCoordinator.h"
#include "Dravel/writing/capture/MacroController.h"
#include "Dravel/writing/emoji/EmojiUsageStore.h"
#include "Dravel/writing/ui/EmojiPickerPanelController.h"
#include "Dravel/writing/ui/InlinePreviewPanelController.h"
#include "Platform/language/LanguageRecognizer.h"
#include "Platform/spell/SpellChecker.h"
#include "Platform/ui/ApplicationActivation.h"
#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/ui/OpenPanel.h"

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"

#include <memory>
#include <optional>
#include <string>

namespace dravel {

struct MacroEnvironment;

// The composition root: builds every long-lived service once, in a fixed
// order, hands each the collaborators it needs, and wires the change
// subscriptions between them. Bound to the main thread; lives as long as the
// process.
//
// Services that are not part of this build yet keep their place in the
// construction order below, as comments, so that each arrives where it
// belongs.
class DravelAppEnvironment {
public:
    static constexpr const char* unitTestHostVariable = "XCTestConfigurationFilePath";
    static constexpr const char* selfCaptureElementIdentifier = "com.dravel.settings.context.live-preview";
    static constexpr const char* credentialServiceSuffix = ".openai-compatible-endpoint";
    static constexpr const char* credentialFallbackIdentifier = "com.orvane.glimbo";
    static constexpr const char* credentialAccount = "api-key";
    static constexpr const char* totalAcceptedWordCountKey = "dravelTotalAcceptedWordCount";

    explicit DravelAppEnvironment(AppContext& context);
    ~DravelAppEnvironment();
    DravelAppEnvironment(const DravelAppEnvironment&) = delete;
    DravelAppEnvironment& operator=(const DravelAppEnvironment&) = delete;

    // The one configuration record of the suggestion pipeline.
    static SuggestionConfiguration makeSuggestionConfiguration();
    // The endpoint credential store's service name: the bundle's identifier,
    // or the fallback when it has none, followed by the endpoint suffix.
    static std::string credentialServiceName(const std::optional<std::string>& bundleIdentifier);

    // The decisions the wiring installs into services.
    // True when the focus tracker must not capture the frontmost
    // application's field.
    bool isCaptureSuppressed(const std::optional<std::string>& bundleIdentifier);
    // False when observed key events are not to be processed.
    bool shouldProcessEvents();
    // Whether typing in the focused field may be recorded.
    static bool shouldRecordTyping(const FocusSnapshot& snapshot, SuggestionSettingsModel& settings,
                                   const LowPowerModeMonitor& lowPower, const PermissionManager& permissions,
                                   const platform::UserDefaults& defaults);

    // Switches to the engine and model chosen for the power source while
    // power-based switching is on: the local engine (and its model, when it
    // is on offer and not already chosen: selected before a runtime that the
    // engine change starts, else switched to in a main-thread task),
    // the endpoint with its model when a model name is set, or the system
    // model when it is available. The settings' setters ignore unchanged
    // values, so applying the same profile again changes nothing.
    void applyPowerProfile(bool isPluggedIn, RuntimeBootstrapModel& runtimeModel,
                           SuggestionSettingsModel& suggestionSettings,
                           const FoundationModelAvailabilityService& availabilityService);

    // The endpoint connection: a fresh check when the endpoint engine is
    // chosen, and back to idle when its address or key changes.
    void refreshEndpointConnection();
    // The model locator of this process (its folders and defaults).
    BundledRuntimeLocator runtimeLocator() const;
    void resetEndpointConnection();

    PermissionManager& permissionManager() { return *permissionManager_; }
    LlamaRuntimeManager& runtimeManager() { return *runtimeManager_; }
    RuntimeBootstrapModel& runtimeModel() { return *runtimeModel_; }
    ModelDownloadManager& modelDownloadManager() { return *modelDownloadManager_; }
    HuggingFaceSearchService& modelSearchService() { return *modelSearchService_; }
    // The open panel the model import shows (the platform's, else this one).
    platform::ui::OpenPanel& openPanel() { return *openPanel_; }
    KeychainOpenAICompatibleCredentialStore& credentialStore() { return *credentialStore_; }
    OpenAICompatibleConnectionModel& connectionModel() { return *connectionModel_; }
    SuggestionSettingsModel& suggestionSettings() { return *suggestionSettings_; }
    PowerSourceMonitor& powerSourceMonitor() { return *powerSourceMonitor_; }
    LowPowerModeMonitor& lowPowerModeMonitor() { return *lowPowerModeMonitor_; }
    KeyboardInputSourceMonitor& keyboardInputSourceMonitor() { return *keyboardInputSourceMonitor_; }
    InputMonitor& inputMonitor() { return *inputMonitor_; }
    FocusTrackingModel& focusModel() { return *focusModel_; }
    CalendarAccessibilityCaptureGuard& calendarAccessibilityCaptureGuard() { return *calendarGuard_; }
    SuggestionInserter& inserter() { return *inserter_; }
    AppUpdateManager& appUpdateManager() { return *appUpdateManager_; }
    // The one permission guidance every permission control calls, and the
    // permission reminder window with its launch rule.
    PermissionGuidanceController& permissionGuidanceController() { return *permissionGuidanceController_; }
    FoundationModelAvailabilityService& foundationModelAvailabilityService() { return *availabilityService_; }
    PerformanceMetricsStore& performanceMetricsStore() { return *performanceMetricsStore_; }
    SuggestionQualityMetricsStore& qualityMetricsStore() { return *qualityMetricsStore_; }
    // The process's sampled resource use, stopped until the performance pane shows.
    SystemMetricsStore& systemMetricsStore() { return *systemMetricsStore_; }
    EmojiUsageStore& emojiUsageStore() { return *emojiUsageStore_; }
    // What the user typed, sealed in the application-support folder.
    TypingHistoryStore& typingHistoryStore() { return *typingHistoryStore_; }
    // Caret, field frame and status panels for development; none is created,
    // so this is null.
    FocusDebugOverlayController* focusDebugOverlayController() { return focusDebugOverlayController_.get(); }
    OverlayController& overlayController() { return *overlayController_; }
    ActivationIndicatorController& activationIndicatorController() { return *activationIndicatorController_; }
    ClipboardContextProvider& clipboardContextProvider() { return *clipboardContextProvider_; }
    VisualContextCoordinator& visualContextCoordinator() { return *visualContextCoordinator_; }
    SuggestionCoordinator& suggestionCoordinator() { return *suggestionCoordinator_; }
    // The inline captures (emoji after ":", macros after "/"), their panels
    // and the coordinator that routes keys to both.
    EmojiPickerController& emojiPickerController() { return *emojiPickerController_; }
    MacroController& macroController() { return *macroController_; }
    InlineCommandCoordinator& inlineCommandCoordinator() { return *inlineCommandCoordinator_; }
    // The dictionary corrector, whose word lists load in the background.
    SymSpellCorrector& symSpellCorrector() { return *symSpellCorrector_; }
    EmojiPickerPanelController& emojiPickerPanel() { return *emojiPickerPanel_; }
    InlinePreviewPanelController& inlinePreviewPanel() { return *inlinePreviewPanel_; }
    // Mouse-downs anywhere on the desktop, as the observer tap sees them.
    platform::ui::MouseEventMonitors& mouseEventMonitors() { return *mouseEventMonitors_; }
    SettingsCoordinator& settingsCoordinator() { return *settingsCoordinator_; }
    // The welcome window and the permission reminder.
    WelcomeCoordinator& welcomeCoordinator() { return *welcomeCoordinator_; }
    platform::ui::ApplicationActivation& applicationActivation() { return *applicationActivation_; }
    // Opens the welcome guide (the welcome coordinator's).
    std::function<void()> onShowWelcome;
    // Ends the application; bound by whoever runs the main run loop.
    std::function<void()> onQuit;
    // The head of the engine chain the coordinator asks.
    SuggestionGenerating& suggestionEngine() { return *engineChainHead_; }
    const SuggestionConfiguration& configuration() const { return configuration_; }
    bool isUnitTestHost() const { return isUnitTestHost_; }
    // This application's own bundle identifier, when the bundle has one.
    const std::optional<std::string>& ownBundleIdentifier() const { return ownBundleIdentifier_; }

private:
    void wireSubscriptions();
    WelcomeServices makeWelcomeServices();
    // What the macro demonstrations of the welcome window and the home pane
    // evaluate with: the host calendar, the clock and fresh random values.
    std::function<MacroEnvironment()> macroDemoEnvironment() const;
    // The settings window's performance pane over the three metric stores,
    // its rows anchored for the window's search.
    platform::ui::Node performancePane();
    OnboardingPermissionViews onboardingPermissionViews();

    AppContext& context_;
    platform::SubscriptionSet cancellables_;
    SuggestionConfiguration configuration_;
    std::optional<std::string> ownBundleIdentifier_;
    bool isUnitTestHost_ = false;

    std::unique_ptr<PermissionManager> permissionManager_;
    std::unique_ptr<LlamaRuntimeManager> runtimeManager_;
    std::unique_ptr<RuntimeBootstrapModel> runtimeModel_;
    std::unique_ptr<platform::ui::OpenPanel> ownOpenPanel_;
    platform::ui::OpenPanel* openPanel_ = nullptr;
    std::unique_ptr<HuggingFaceAPIClient> modelHubClient_;
    std::unique_ptr<Aria2InstallConsentPrompt> aria2ConsentPrompt_;
    std::unique_ptr<Aria2Provisioner> aria2Provisioner_;
    std::unique_ptr<ModelDownloadManager> modelDownloadManager_;
    std::unique_ptr<HuggingFaceSearchService> modelSearchService_;
    std::unique_ptr<KeychainOpenAICompatibleCredentialStore> credentialStore_;
    std::unique_ptr<SuggestionSettingsModel> suggestionSettings_;
    std::unique_ptr<OpenAICompatibleAPIClient> endpointClient_;
    std::unique_ptr<OpenAICompatibleConnectionModel> connectionModel_;
    std::unique_ptr<PowerSourceMonitor> powerSourceMonitor_;
    std::unique_ptr<LowPowerModeMonitor> lowPowerModeMonitor_;
    std::unique_ptr<KeyboardInputSourceMonitor> keyboardInputSourceMonitor_;
    std::unique_ptr<InputSuppressionController> inputSuppression_;
    std::unique_ptr<InputMonitor> inputMonitor_;
    std::unique_ptr<CalendarAccessibilityCaptureGuard> calendarGuard_;
    std::unique_ptr<ScreenCoordinates> screenCoordinates_;
    std::unique_ptr<ChromiumAccessibilityEnabler> chromiumAccessibilityEnabler_;
    std::unique_ptr<SystemFontMetrics> systemFontMetrics_;
    std::unique_ptr<FocusSnapshotResolver> focusSnapshotResolver_;
    std::unique_ptr<FocusTrackingModel> focusModel_;
    std::unique_ptr<AppUpdateManager> appUpdateManager_;
    std::unique_ptr<PermissionGuidanceController> permissionGuidanceController_;
    std::unique_ptr<SuggestionInserter> inserter_;

    std::unique_ptr<FoundationModelAvailabilityService> availabilityService_;
    std::unique_ptr<PerformanceMetricsStore> performanceMetricsStore_;
    std::unique_ptr<SuggestionQualityMetricsStore> qualityMetricsStore_;
    std::unique_ptr<ProcessResourceSampler> processResourceSampler_;
    std::unique_ptr<SystemMetricsStore> systemMetricsStore_;
    std::unique_ptr<FocusDebugOverlayController> focusDebugOverlayController_;
    std::unique_ptr<HostBaselineCalibrator> baselineCalibrator_;
    std::unique_ptr<HostFontRegistry> hostFontRegistry_;
    std::unique_ptr<HostTypefaceResolver> hostTypefaceResolver_;
    std::unique_ptr<HostTypefaceResolverAdapter> overlayTypefaces_;
    std::unique_ptr<HostBaselineCalibratorAdapter> overlayCalibrator_;
    std::unique_ptr<HostPixelCapture> overlayPixelCapture_;
    std::unique_ptr<OverlayController> overlayController_;
    std::unique_ptr<ActivationIndicatorController> activationIndicatorController_;
    std::unique_ptr<ClipboardContextProvider> clipboardContextProvider_;
    std::unique_ptr<ClipboardRelevanceFilter> clipboardRelevanceFilter_;
    std::shared_ptr<SensitiveTextRedactor> sensitiveTextRedactor_;
    std::unique_ptr<WindowScreenshotService> windowScreenshotService_;
    std::unique_ptr<OCRWorkGate> ocrWorkGate_;
    std::unique_ptr<ScreenshotDebugDump> screenshotDebugDump_;
    std::unique_ptr<ScreenshotContextGenerator> screenshotContextGenerator_;
    std::unique_ptr<VisualContextCoordinator> visualContextCoordinator_;
    std::unique_ptr<SuggestionGenerating> systemModelEngine_;
    std::unique_ptr<SuggestionGenerating> llamaEngine_;
    std::unique_ptr<SuggestionGenerating> endpointEngine_;
    std::unique_ptr<SuggestionEngineRouter> router_;
    std::unique_ptr<platform::ThreadPoolExecutor> typingHistoryExecutor_;
    std::unique_ptr<platform::ThreadPoolExecutor> typingHistoryImportExecutor_;
    std::unique_ptr<TypingHistoryStore> typingHistoryStore_;
    std::unique_ptr<TypingHistoryPhraseEngine> typingHistoryPhraseEngine_;
    std::unique_ptr<SuggestionGenerating> debugForcedEngine_;
    SuggestionGenerating* engineChainHead_ = nullptr;
    std::unique_ptr<EmojiUsageStore> emojiUsageStore_;
    std::unique_ptr<platform::ui::ApplicationActivation> applicationActivation_;
    std::unique_ptr<SettingsCoordinator> settingsCoordinator_;
    // After the services its windows read, so it closes them first.
    std::unique_ptr<WelcomeCoordinator> welcomeCoordinator_;
    std::unique_ptr<SuggestionInteractionState> interactionState_;
    std::unique_ptr<platform::ThreadPoolExecutor> spellingLoadExecutor_;
    std::unique_ptr<CurrentWordSpellChecker> spellChecker_;
    std::unique_ptr<SymSpellCorrector> symSpellCorrector_;
    std::unique_ptr<SpellingLanguageResolver> spellingLanguageResolver_;
    std::unique_ptr<SuggestionSettingsProviding> settingsProvider_;
    std::unique_ptr<DebugLogSink> debugLogSink_;
    std::unique_ptr<SuggestionCoordinator> suggestionCoordinator_;
    platform::ui::MouseEventMonitors* mouseEventMonitors_ = nullptr;  // the UI runtime's
    std::unique_ptr<EmojiPickerPanelController> emojiPickerPanel_;
    std::unique_ptr<EmojiPickerController> emojiPickerController_;
    std::unique_ptr<InlinePreviewPanelController> inlinePreviewPanel_;
    std::unique_ptr<MacroController> macroController_;
    std::unique_ptr<InlineCommandCoordinator> inlineCommandCoordinator_;
    // Cleared before the inline command coordinator goes.
    std::shared_ptr<bool> inlineCommandsAlive_ = std::make_shared<bool>(true);
    // Last: the work posted for this object ends before its services go.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
