#include "Dravel/app/DravelAppEnvironment.h"

#include "Dravel/app/menubar/MenuBarView.h"
#include "Dravel/base/HostNormalization.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/engines/DebugForcedSuggestionEngine.h"
#include "Dravel/engines/EndpointServiceProviders.h"
#include "Dravel/engines/FoundationModelSuggestionEngine.h"
#include "Dravel/engines/OpenAICompatibleSuggestionEngine.h"
#include "Dravel/metrics/pane/PerformancePaneView.h"
#include "Dravel/runtime/engine/LlamaSuggestionEngine.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/onboarding/MacroDemoExamples.h"
#include "Dravel/onboarding/permissions/PermissionReminderView.h"
#include "Dravel/onboarding/permissions/WelcomePermissionStepView.h"
#include "Dravel/settings/PerAppRules.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/writing/SpellingDictionaryResources.h"
#include "Dravel/writing/macros/StandardMacroEngine.h"
#include "Dravel/base/DravelDebugOptions.h"
#include "Platform/capture/ScreenCapture.h"

#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Uuid.h"
#include "Platform/process/SystemPackageManager.h"

#include <algorithm>
#include <random>

namespace dravel {

namespace {

// Dates are shown in the user's own locale and time zone.
SuggestionCalendar hostCalendar(const platform::ProcessInfo& process) {
    SuggestionCalendar calendar;
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (auto value = process.environment(variable); value && !value->empty() && *value != "C" &&
                                                        *value != "POSIX") {
            calendar.locale = value->substr(0, value->find_first_of(".@"));
            break;
        }
    }
    calendar.timeZone = platform::hostTimeZoneIdentifier();
    return calendar;
}

// The settings model as the suggestion coordinator reads it.
class SettingsModelProvider final : public SuggestionSettingsProviding {
public:
    explicit SettingsModelProvider(SuggestionSettingsModel& model) : model_(model) {}
    SuggestionSettingsSnapshot settingsSnapshot() const override { return model_.settingsSnapshot(); }
    platform::Subscription subscribeSettingsSnapshot(
        std::function<void(const SuggestionSettingsSnapshot&)> handler) override {
        return model_.settingsSnapshotPublisher().subscribe(std::move(handler));
    }

private:
    SuggestionSettingsModel& model_;
};

// Running applications carry no bundle folder on this desktop, so hosts
// have no carried fonts and no zoom settings to read.
std::optional<std::filesystem::path> noBundleFolder(const std::string&) { return std::nullopt; }

}  // namespace

SuggestionConfiguration DravelAppEnvironment::makeSuggestionConfiguration() {
    SuggestionConfiguration configuration;
    configuration.maxPredictionTokens = 5;
    configuration.debounceMilliseconds = 20;
    configuration.temperature = 0.1;
    configuration.topK = 20;
    configuration.topP = 0.7;
    configuration.minP = 0.08;
    configuration.repetitionPenalty = 1.025;
    configuration.randomSeed = std::nullopt;
    configuration.maxPrefixWords = 2400;
    configuration.maxPrefixCharacters = 14000;
    configuration.maxPrefixWordsFoundationModel = 150;
    configuration.maxPrefixCharactersFoundationModel = 2500;
    configuration.maxSuffixCharacters = 192;
    configuration.llamaPromptTokenBudget = 3982;
    configuration.defaultUserName = std::nullopt;
    configuration.defaultWordCountPreset = SuggestionWordCountPreset::fourToSeven;
    configuration.focusPollIntervalMilliseconds = 50;
    return configuration;
}

std::string DravelAppEnvironment::credentialServiceName(const std::optional<std::string>& bundleIdentifier) {
    const std::string base =
        bundleIdentifier && !bundleIdentifier->empty() ? *bundleIdentifier : credentialFallbackIdentifier;
    return base + credentialServiceSuffix;
}

DravelAppEnvironment::DravelAppEnvironment(AppContext& context) : context_(context) {
    auto& desktop = context_.platform;
    // The subscription set exists before anything else is built.
    DravelLog::app().info("Building dependency graph");

    configuration_ = makeSuggestionConfiguration();

    permissionManager_ = std::make_unique<PermissionManager>(
        desktop.permissions, context_.runLoop,
        [&workspace = desktop.workspace](std::function<void()> handler) {
            return workspace.onDidActivateApplication(
                [handler = std::move(handler)](const platform::RunningApplication&) { handler(); });
        },
        DravelLog::app());

    // The permission guidance, with this application as its card shows it:
    // the menu bar, the settings window and onboarding all start it.
    permissionGuidanceController_ = std::make_unique<PermissionGuidanceController>(
        *permissionManager_, desktop.permissions, desktop.workspace, desktop.screens, desktop.capture, desktop.ui,
        PermissionHostApp(context_.bundle, desktop.workspace));

    runtimeManager_ = std::make_unique<LlamaRuntimeManager>(
        context_.runLoop, LlamaRuntimeConfiguration::standard(),
        BundledRuntimeLocator(context_.bundle, platform::Folders(context_.process), context_.standardDefaults));
    runtimeModel_ = std::make_unique<RuntimeBootstrapModel>(context_.runLoop, *runtimeManager_,
                                                            context_.standardDefaults);

    // Model downloads: the runtime folder first, then the locator's other
    // model folders; aria2c where the platform runs child processes.
    openPanel_ = desktop.openPanel;
    if (!openPanel_) {
        ownOpenPanel_ = std::make_unique<platform::ui::OpenPanel>();
        openPanel_ = ownOpenPanel_.get();
    }
    modelHubClient_ = std::make_unique<HuggingFaceAPIClient>(desktop.http, context_.runLoop);
    {
        BundledRuntimeLocator locator(context_.bundle, platform::Folders(context_.process), context_.standardDefaults);
        auto pathList = context_.process.environment("PATH").value_or("");
        auto locateAria2 = [pathList] { return Aria2DownloadService::locateExecutable(pathList); };
        // Without aria2c, the system's package manager may install it, with
        // the user's consent and an administrator's authentication.
        aria2ConsentPrompt_ = std::make_unique<Aria2InstallConsentPrompt>(desktop.ui);
        aria2Provisioner_ = std::make_unique<Aria2Provisioner>(Aria2Provisioner::Dependencies{
            .runLoop = context_.runLoop,
            .defaults = context_.standardDefaults,
            .launcher = desktop.processes,
            .locateAria2 = locateAria2,
            .locateInstaller = [] { return platform::SystemPackageManager::forThisSystem("aria2"); },
            .askConsent =
                [prompt = aria2ConsentPrompt_.get()](const Aria2Provisioner::ConsentRequest& request,
                                                     std::function<void(bool)> reply) {
                    return prompt->ask(request, std::move(reply));
                },
        });
        ModelDownloadManager::Dependencies downloads{context_.runLoop, desktop.http, *modelHubClient_};
        downloads.processes = desktop.processes;
        downloads.provisioner = aria2Provisioner_.get();
        downloads.openPanel = openPanel_;
        downloads.workspace = &desktop.workspace;
        downloads.runtimeDirectory = locator.defaultRuntimeDirectory();
        downloads.otherSearchDirectories = locator.modelSearchDirectories();
        downloads.locateAria2 = locateAria2;
        modelDownloadManager_ = std::make_unique<ModelDownloadManager>(std::move(downloads));
    }

    const std::optional<std::string> bundleIdentifier =
        context_.bundle.bundleIdentifier.empty() ? std::nullopt : std::optional(context_.bundle.bundleIdentifier);
    credentialStore_ = std::make_unique<KeychainOpenAICompatibleCredentialStore>(
        desktop.keychain, credentialServiceName(bundleIdentifier), credentialAccount);

    suggestionSettings_ = std::make_unique<SuggestionSettingsModel>(
        configuration_, context_.standardDefaults, context_.runLoop, hostCalendar(context_.process),
        [store = credentialStore_.get()]() -> std::expected<void, std::string> {
            if (auto deleted = store->deleteAPIKey(); !deleted) return std::unexpected(deleted.error().description());
            return {};
        });

    endpointClient_ = std::make_unique<OpenAICompatibleAPIClient>(desktop.http, context_.runLoop);
    connectionModel_ = std::make_unique<OpenAICompatibleConnectionModel>(*endpointClient_);

    availabilityService_ = std::make_unique<FoundationModelAvailabilityService>(
        std::make_unique<UnsupportedAvailabilityProvider>(), DravelLog::runtime());

    powerSourceMonitor_ = std::make_unique<PowerSourceMonitor>(desktop.power, desktop.workspace);
    lowPowerModeMonitor_ = std::make_unique<LowPowerModeMonitor>(desktop.power);
    keyboardInputSourceMonitor_ = std::make_unique<KeyboardInputSourceMonitor>(desktop.inputSources, DravelLog::app());

    inputSuppression_ = std::make_unique<InputSuppressionController>(context_.clock, DravelLog::app());
    inputMonitor_ = std::make_unique<InputMonitor>(
        desktop.events, context_.runLoop,
        [permissions = permissionManager_.get()] { return permissions->accessibilityGranted(); }, *inputSuppression_,
        DravelLog::app());

    calendarGuard_ = std::make_unique<CalendarAccessibilityCaptureGuard>(desktop.accessibility, desktop.workspace);
    // Mouse-downs also reach the writing aids' click-away monitors, in
    // screen coordinates (y up), unless the display reports them there
    // itself.
    mouseEventMonitors_ = &desktop.ui.mouseEventMonitors();
    inputMonitor_->onPointerDown = [this, guard = calendarGuard_.get(), ui = &desktop.ui](platform::Point point) {
        guard->noteMouseDown(point);
        if (screenCoordinates_ && !ui->displayReportsMouseDowns())
            mouseEventMonitors_->mouseDown(screenCoordinates_->appKitRect(Rect(point, {0, 0})).origin);
    };
    auto* settings = suggestionSettings_.get();
    inputMonitor_->globalToggleKeyCodeProvider = [settings] {
        return settings->shortcuts().globalToggleBinding().get().keyCode;
    };
    inputMonitor_->globalToggleKeyModifiersProvider = [settings] {
        return settings->shortcuts().globalToggleBinding().get().modifiers;
    };
    inputMonitor_->onGlobalToggleHotkey = [settings] { settings->toggleGloballyEnabled(); };

    if (!context_.bundle.bundleIdentifier.empty()) ownBundleIdentifier_ = context_.bundle.bundleIdentifier;

    screenCoordinates_ = std::make_unique<ScreenCoordinates>(desktop.screens);
    systemFontMetrics_ = std::make_unique<FixedAdvanceFontMetrics>();
    focusSnapshotResolver_ = std::make_unique<FocusSnapshotResolver>(
        desktop.accessibility, *screenCoordinates_, *systemFontMetrics_, context_.clock, &context_.standardDefaults);
    focusSnapshotResolver_->setTreeDumpDirectory(platform::Folders(context_.process).desktop());
    FocusTracker::Configuration tracking;
    tracking.pollInterval = std::chrono::milliseconds(80);
    tracking.permissionProvider = [permissions = permissionManager_.get()] {
        return permissions->accessibilityGranted();
    };
    tracking.ignoredBundleIdentifier = ownBundleIdentifier_;
    tracking.ownProcessIdentifier = desktop.processIdentifier;
    tracking.selfCaptureAllowedElementIdentifier = std::string(selfCaptureElementIdentifier);
    tracking.isCaptureSuppressedForBundle = [this](const std::optional<std::string>& bundle) {
        return isCaptureSuppressed(bundle);
    };
    tracking.deliverEarlierInput = [monitor = inputMonitor_.get()] { return monitor->deliverPendingEvents(); };
    chromiumAccessibilityEnabler_ =
        std::make_unique<ChromiumAccessibilityEnabler>(desktop.accessibility, context_.standardDefaults);
    tracking.primeIfNeeded = [enabler = chromiumAccessibilityEnabler_.get()](
                                 const platform::RunningApplication& application) {
        enabler->primeIfNeeded(application);
    };
    focusModel_ = std::make_unique<FocusTrackingModel>(
        std::make_unique<FocusTracker>(std::move(tracking), *focusSnapshotResolver_, desktop.accessibility,
                                       desktop.workspace, *screenCoordinates_, context_.runLoop, context_.clock),
        context_.clock);

    inputMonitor_->shouldProcessEventsProvider = [this] { return shouldProcessEvents(); };
    auto bindingFor = [settings, focus = focusModel_.get()](bool full) {
        const auto& bundle = focus->snapshot().bundleIdentifier;
        const auto& shortcuts = settings->shortcuts();
        const auto binding = full ? shortcuts.fullAcceptanceBinding(bundle) : shortcuts.acceptanceBinding(bundle);
        return KeyBinding{binding.keyCode, binding.modifiers};
    };
    inputMonitor_->acceptanceBindingProvider = [bindingFor] { return bindingFor(false); };
    inputMonitor_->fullAcceptanceBindingProvider = [bindingFor] { return bindingFor(true); };

    // The updater is built without starting; launch starts it.
    appUpdateManager_ = std::make_unique<AppUpdateManager>(
        FeedUpdater::Dependencies{context_.bundle, desktop.http, context_.runLoop, context_.standardDefaults,
                                  DravelLog::updates()},
        DravelLog::updates());

    // Onboarding: the welcome window and the permission reminder. The
    // settings window reopens the welcome window through `onShowWelcome`.
    applicationActivation_ = std::make_unique<platform::ui::ApplicationActivation>();
    welcomeCoordinator_ = std::make_unique<WelcomeCoordinator>(desktop.ui, *applicationActivation_, makeWelcomeServices());
    onShowWelcome = [coordinator = welcomeCoordinator_.get()] { coordinator->showWelcome(); };

    modelSearchService_ = std::make_unique<HuggingFaceSearchService>(
        [client = modelHubClient_.get()](const std::string& query, int limit, int offset,
                                         platform::CancellationToken token, auto completion) {
            client->searchModels(query, limit, offset, std::move(token), std::move(completion));
        },
        [client = modelHubClient_.get()](const std::string& repoId, platform::CancellationToken token,
                                         auto completion) {
            client->fetchRepoFiles(repoId, std::move(token), std::move(completion));
        },
        modelHubClient_->origin());

    performanceMetricsStore_ = std::make_unique<PerformanceMetricsStore>(context_.standardDefaults);
    qualityMetricsStore_ = std::make_unique<SuggestionQualityMetricsStore>(context_.standardDefaults, context_.clock);
    processResourceSampler_ = std::make_unique<ProcessResourceSampler>(context_.clock);
    systemMetricsStore_ = std::make_unique<SystemMetricsStore>(
        context_.runLoop, context_.clock, platform::ProcessInfo::physicalMemory(),
        SystemMetricsStore::Sources{
            [sampler = processResourceSampler_.get()] { return sampler->sample(); },
            [registry = desktop.gpuRegistry, pid = desktop.processIdentifier] {
                return registry ? GPUStatisticsReading::read(*registry, pid) : GPUStatisticsReading{};
            },
            [&clock = context_.clock] { return clock.now(); }});

    inserter_ = std::make_unique<SuggestionInserter>(desktop.events, desktop.pasteboard, desktop.accessibility,
                                                     desktop.workspace, context_.standardDefaults,
                                                     context_.runLoop, *inputSuppression_, DravelLog::suggestion());
    inserter_->isComposingIMEActiveProvider = keyboardInputSourceMonitor_->composingProvider();

    // Host font calibration, the overlay and the activation indicator.
    const auto logsFolder = platform::Folders(context_.process).logs(context_.bundle.name);
    baselineCalibrator_ = std::make_unique<HostBaselineCalibrator>(
        context_.runLoop, std::make_unique<HostPixelCapture>(desktop.capture, desktop.screens),
        [&capture = desktop.capture] { return capture.preflightAccess(); }, DravelLog::suggestion(),
        logsFolder ? std::optional(*logsFolder / "strips") : std::nullopt,
        context_.standardDefaults.boolValue("dravelDumpCalibrationStrips"));
    auto signatures = std::make_shared<const SealedBundleSignature>();
    hostFontRegistry_ = std::make_unique<HostFontRegistry>(context_.runLoop, DravelLog::focus(), signatures);
    hostTypefaceResolver_ = std::make_unique<HostTypefaceResolver>(HostTypefaceResolver::Dependencies{
        .suggestionSettings = *suggestionSettings_,
        .baselineCalibrator = baselineCalibrator_.get(),
        .faceMemoryDefaults = &context_.standardDefaults,
        .runLoop = context_.runLoop,
        .hostFontRegistry = hostFontRegistry_.get(),
        .hostBundleURL = noBundleFolder,
        .runningBundleLocator = noBundleFolder,
        .signatures = signatures});
    overlayTypefaces_ = std::make_unique<HostTypefaceResolverAdapter>(*hostTypefaceResolver_);
    overlayCalibrator_ = std::make_unique<HostBaselineCalibratorAdapter>(*baselineCalibrator_);
    overlayPixelCapture_ = std::make_unique<HostPixelCapture>(desktop.capture, desktop.screens);
    overlayController_ = std::make_unique<OverlayController>(OverlayController::Dependencies{
        .runtime = desktop.ui,
        .suggestionSettings = *suggestionSettings_,
        .typefaces = *overlayTypefaces_,
        .baselineCalibrator = overlayCalibrator_.get(),
        .capturer = [pixels = overlayPixelCapture_.get()](
                        const Rect& rect) -> std::expected<HostPixelCapture::Capture, std::string> {
            auto capture = pixels->capture(rect);
            if (!capture) return std::unexpected(capture.error().description());
            return *capture;
        },
        .screenCapturePermission = [&capture = desktop.capture] { return capture.preflightAccess(); },
        .screens = [&screens = desktop.screens] { return displayScreens(screens); }});
    activationIndicatorController_ = std::make_unique<ActivationIndicatorController>(
        desktop.ui, [&screens = desktop.screens] { return displayScreens(screens); }, 2.0);

    // Clipboard and screen context.
    clipboardContextProvider_ = std::make_unique<ClipboardContextProvider>(desktop.pasteboard, context_.runLoop,
                                                                           context_.runLoop.background());
    clipboardRelevanceFilter_ = std::make_unique<ClipboardRelevanceFilter>(context_.clock);
    // Screen context: the window around the field, read by the platform's
    // text recogniser one pass at a time; secrets redacted before any
    // recognised text is kept, dumped or handed on.
    sensitiveTextRedactor_ = std::make_shared<SensitiveTextRedactor>();
    windowScreenshotService_ =
        std::make_unique<WindowScreenshotService>(desktop.capture, desktop.screens, *sensitiveTextRedactor_);
    ocrWorkGate_ = std::make_unique<OCRWorkGate>(context_.runLoop);
    screenshotDebugDump_ = std::make_unique<ScreenshotDebugDump>(logsFolder, context_.clock);
    screenshotContextGenerator_ = std::make_unique<ScreenshotContextGenerator>(ScreenshotContextGenerator::Services{
        .screenshotService = *windowScreenshotService_,
        .recognizer = desktop.textRecognizer,
        .gate = *ocrWorkGate_,
        .loop = context_.runLoop,
        .redactor = *sensitiveTextRedactor_,
        .debugDump = screenshotDebugDump_.get()});
    visualContextCoordinator_ = std::make_unique<VisualContextCoordinator>(VisualContextCoordinator::Dependencies{
        .generator = *screenshotContextGenerator_,
        .screenRecordingPermissionProvider = [permissions = permissionManager_.get()] {
            return permissions->screenRecordingGranted();
        },
        .runLoop = context_.runLoop,
        .clock = context_.clock,
        .refreshInterval = std::chrono::seconds(3),
        .excerptLifetime = std::chrono::seconds(6),
        .configuration = VisualContextConfiguration::focusedArea(),
        .logger = DravelLog::app()});

    // The engines and their router. This desktop has no on-device system
    // model, so its slot answers every request with the availability
    // message.
    systemModelEngine_ = std::make_unique<UnavailableSuggestionEngine>(availabilityService_->state().get().message);
    DravelLog::app().info("Foundation model engine unavailable (macOS version)");
    llamaEngine_ = std::make_unique<LlamaSuggestionEngine>(context_.runLoop, *runtimeManager_,
                                                           context_.standardDefaults);
    auto settingsLookup = [settings]() -> const SuggestionSettingsModel* { return settings; };
    auto endpointEngine = std::make_unique<OpenAICompatibleSuggestionEngine>(
        *endpointClient_, makeEndpointConfigurationProvider(settingsLookup),
        makeEndpointAPIKeyProvider([store = credentialStore_.get()]() -> OpenAICompatibleCredentialStoring* {
            return store;
        }),
        context_.clock);
    // Without a keychain the endpoint is asked without a key; a refusal
    // then says why none could be read.
    auto keyProblem = [store = credentialStore_.get()]() -> std::optional<std::string> {
        if (auto problem = store->lastReadProblem()) return problem->description();
        return std::nullopt;
    };
    endpointEngine->setAPIKeyProblemProvider(keyProblem);
    connectionModel_->setAPIKeyProblemProvider(keyProblem);
    // The engine status follows the newest request, not only the last check.
    endpointEngine->setRequestOutcomeObserver(
        [connection = connectionModel_.get()](const OpenAICompatibleEndpointConfiguration& configuration,
                                              const std::optional<std::string>& apiKey,
                                              const std::optional<std::string>& failure) {
            connection->followRequestOutcome(configuration, apiKey, failure);
        });
    endpointEngine_ = std::move(endpointEngine);
    router_ = std::make_unique<SuggestionEngineRouter>(
        SuggestionRouterSettings::from(*suggestionSettings_), *systemModelEngine_, *llamaEngine_, *endpointEngine_,
        *performanceMetricsStore_, *qualityMetricsStore_,
        [runtime = runtimeManager_.get()] { return runtime->selectedModelFilename(); },
        makeEndpointModelNameProvider(settingsLookup), context_.clock);

    isUnitTestHost_ = context_.process.environment(unitTestHostVariable).has_value();

    // The typing history: sealed under the application-support folder (the
    // temporary folder when the system names none) with its key in the
    // keychain, texts redacted before they are kept, files read and written
    // on a serial worker; an import the user asked for is read on a worker of
    // its own, ahead of that work. Loaded now, except under a unit-test host.
    {
        const platform::Folders folders(context_.process);
        const auto supportFolder = folders.applicationSupport().value_or(folders.temporary());
        typingHistoryExecutor_ = std::make_unique<platform::ThreadPoolExecutor>(1);
        typingHistoryImportExecutor_ = std::make_unique<platform::ThreadPoolExecutor>(1);
        typingHistoryStore_ = std::make_unique<TypingHistoryStore>(
            TypingHistoryVault::forBundle(context_.bundle, supportFolder, desktop.keychain),
            context_.standardDefaults, context_.runLoop, *typingHistoryExecutor_, !isUnitTestHost_,
            std::chrono::seconds(5), DravelLog::app(), sensitiveTextRedactor_, typingHistoryImportExecutor_.get());
    }

    // The chain: the phrase engine answers from the history, else asks the
    // router (or the engine tests and tools put in its place); the debug
    // engine stands in front when it is on.
    typingHistoryPhraseEngine_ = std::make_unique<TypingHistoryPhraseEngine>(
        context_.suggestionEngineOverride ? *context_.suggestionEngineOverride
                                          : static_cast<SuggestionGenerating&>(*router_),
        *typingHistoryStore_, [settings] { return settings->selectedEngine().get(); }, context_.clock,
        DravelLog::suggestion());
    engineChainHead_ = typingHistoryPhraseEngine_.get();
    if (!context_.suggestionEngineOverride &&
        DebugForcedSuggestionEngine::isActive(context_.standardDefaults, context_.process)) {
        debugForcedEngine_ = std::make_unique<DebugForcedSuggestionEngine>(
            *typingHistoryPhraseEngine_, context_.standardDefaults, context_.process);
        engineChainHead_ = debugForcedEngine_.get();
    }

    // The emoji usage history, in the standard user defaults. Then the
    // settings window coordinator, with the services that exist; the panes of
    // later subsystems join its pane table.
    emojiUsageStore_ = std::make_unique<EmojiUsageStore>(context_.standardDefaults);
    settingsCoordinator_ = std::make_unique<SettingsCoordinator>(
        desktop.ui, *applicationActivation_, [this](LocalKeyEventMonitors& keyMonitors) {
            const std::string& version = context_.bundle.shortVersion;
            auto nonEmpty = [](const std::string& text) {
                return text.empty() ? std::nullopt : std::optional<std::string>(text);
            };
            SettingsWindowServices services{
                .permissionManager = *permissionManager_,
                .suggestionSettings = *suggestionSettings_,
                .openAICompatibleConnectionModel = *connectionModel_,
                .foundationModelAvailabilityService = *availabilityService_,
                .runtimeModel = *runtimeModel_,
                .loginItem = context_.loginItem,
                .userDefaults = context_.standardDefaults,
                .runLoop = context_.runLoop,
                .keyMonitors = keyMonitors,
                .versionLabel = version.empty() ? std::nullopt : std::optional("v" + version),
                .modelDisplayName = [](const std::string& f) { return DownloadableRuntimeModel::displayNameForFilename(f); },
                .onShowWelcome = [this] {
                    if (onShowWelcome) onShowWelcome();
                },
                .clearEmojiHistory = [this] { emojiUsageStore_->clearHistory(); },
                .onQuit = [this] {
                    if (onQuit) onQuit();
                },
                .panes = {{SettingsCategory::performance, [this] { return performancePane(); }}},
                .modelDownloadManager = modelDownloadManager_.get(),
                .huggingFaceSearchService = modelSearchService_.get(),
                .endpointCredentialStore = credentialStore_.get(),
                .runtimeManager = runtimeManager_.get(),
                .lmStudioModelsDirectory = [this] { return runtimeLocator().lmStudioModelsDirectory(); },
                .modelSearchDirectories = [this] { return runtimeLocator().modelSearchDirectories(); }};
            services.requestPermission = [this](DravelPermissionKind kind, platform::Rect sourceFrame) {
                permissionGuidanceController_->requestPermission(kind, sourceFrame);
            };
            services.workspace = &context_.platform.workspace;
            services.openPanel = openPanel_;
            services.ownBundleIdentifier = nonEmpty(context_.bundle.bundleIdentifier);
            services.bundleName = context_.bundle.infoValue(platform::BundleInfo::nameKey);
            services.shortVersion = nonEmpty(context_.bundle.shortVersion);
            services.buildNumber = nonEmpty(context_.bundle.buildNumber);
            services.applicationSupportFolder =
                BundledRuntimeLocator::defaultRuntimeDirectory(context_.bundle, platform::Folders(context_.process))
                    .parent_path()
                    .string();
            services.isUpdaterStarted = [this] { return appUpdateManager_->isStarted(); };
            // Logs and ignores a check while the updater has not started.
            services.checkForUpdates = [this] { appUpdateManager_->requestUpdateCheck(); };
            services.updatesUnavailableHelp = std::string(MenuBarView::updatesUnavailableHelp);
            services.typingHistoryStore = typingHistoryStore_.get();
            services.homeFolder = platform::Folders(context_.process).home();
            services.makeMacroExamples = [macroEnvironment = macroDemoEnvironment()] {
                return makeMacroDemoExamples(makeStandardMacroEngine(macroEnvironment()));
            };
            services.macroReferenceGroups = [macroEnvironment = macroDemoEnvironment()] {
                return MacroReferenceSheet::defaultGroups(macroEnvironment());
            };
            return services;
        });

    interactionState_ = std::make_unique<SuggestionInteractionState>();

    // The spelling correctors.
    spellingLoadExecutor_ = std::make_unique<platform::ThreadPoolExecutor>(1);
    spellChecker_ = std::make_unique<CurrentWordSpellChecker>(
        context_.platform.spellChecker, context_.platform.spellChecker.uniqueSpellDocumentTag(), std::nullopt);
    // The bundled frequency dictionaries first; the spell checker's word
    // list only for a language whose dictionary is missing.
    symSpellCorrector_ = std::make_unique<SymSpellCorrector>(
        2, 7, 2, std::nullopt,
        firstAvailableLoader({resourceDictionaryLoader(context_.bundle.resourceFolder),
                              spellCheckerWordListLoader(context_.platform.spellChecker)}),
        *spellingLoadExecutor_, context_.clock);
    spellingLanguageResolver_ = std::make_unique<SpellingLanguageResolver>(context_.platform.languageRecognizer);

    settingsProvider_ = std::make_unique<SettingsModelProvider>(*suggestionSettings_);
    debugLogSink_ = std::make_unique<ApplicationDebugLogSink>();
    suggestionCoordinator_ = std::make_unique<SuggestionCoordinator>(SuggestionCoordinatorDependencies{
        .runLoop = context_.runLoop,
        .process = context_.process,
        .permissionManager = *permissionManager_,
        .lowPowerModeProvider = *lowPowerModeMonitor_,
        .focusModel = *focusModel_,
        .inputMonitor = *inputMonitor_,
        .acceptTapInputMonitor = inputMonitor_.get(),
        .overlayController = *overlayController_,
        .suggestionInserter = *inserter_,
        .suggestionEngine = *engineChainHead_,
        .suggestionSettings = *settingsProvider_,
        .clipboardContextProvider = *clipboardContextProvider_,
        .clipboardRelevanceFilter = *clipboardRelevanceFilter_,
        .visualContextCoordinator = *visualContextCoordinator_,
        .interactionState = *interactionState_,
        .configuration = configuration_,
        .userDefaults = context_.standardDefaults,
        .spellChecker = *spellChecker_,
        .qualityMetricsStore = *qualityMetricsStore_,
        .symSpellCorrector = *symSpellCorrector_,
        .spellingLanguageResolver = *spellingLanguageResolver_,
        .debugLogSink = *debugLogSink_,
        .historyProvider = typingHistoryStore_.get(),
    });

    // Outside text (clipboard, screen excerpt, the window-title fallback)
    // enters a prompt only once the redactor has checked it.
    suggestionCoordinator_->promptBuildServices.redactSensitiveText =
        [redactor = sensitiveTextRedactor_.get()](std::string_view text) -> std::optional<std::string> {
        auto redacted = redactor->redactSensitiveText(text);
        if (!redacted) return std::nullopt;
        return std::move(redacted->text);
    };
    suggestionCoordinator_->promptBuildServices.redactShapedText =
        [redactor = sensitiveTextRedactor_.get()](std::string_view text) { return redactor->redactShapedText(text); };
    suggestionCoordinator_->promptBuildServices.clipboardExcerpt = [](std::string_view cleaned,
                                                                      std::string_view precedingText) {
        return ClipboardContextProvider::excerpt(cleaned, precedingText);
    };

    // The emoji picker, the macro engine and preview, the macro controller
    // and the inline command coordinator over both.
    auto panelScreens = [&screens = desktop.screens] { return displayScreens(screens); };
    auto mayLogTypedText = [] { return DravelDebugOptions::isEnabled(); };
    emojiPickerPanel_ =
        std::make_unique<EmojiPickerPanelController>(desktop.ui, *mouseEventMonitors_, panelScreens);
    emojiPickerController_ = std::make_unique<EmojiPickerController>(EmojiPickerController::Dependencies{
        .matcherProvider = [resources = context_.bundle.resourceFolder] {
            return std::make_shared<const EmojiMatcher>(
                std::make_shared<const EmojiCatalog>(EmojiCatalog::bundled(resources, DravelLog::app())));
        },
        .panel = *emojiPickerPanel_,
        .focusModel = *focusModel_,
        .inputMonitor = *inputMonitor_,
        .inserter = *inserter_,
        .runLoop = context_.runLoop,
        .isEnabled = [settings] { return settings->isEmojiPickerEnabled().get(); },
        .emojiPreferences = [settings] {
            return EmojiVariantPreferences{settings->preferredEmojiSkinTone().get(),
                                           settings->preferredEmojiGender().get()};
        },
        .emojiUsage = [store = emojiUsageStore_.get()] { return store->snapshot(); },
        .recordEmojiUsage = [store = emojiUsageStore_.get()](const std::string& alias) { store->recordUse(alias); },
        .logger = DravelLog::suggestion(),
        .mayLogTypedText = mayLogTypedText});
    const SuggestionCalendar calendar = hostCalendar(context_.process);
    auto random = std::make_shared<std::mt19937_64>(std::random_device{}());
    MacroEngine macroEngine = makeStandardMacroEngine(MacroEnvironment{
        .now = [&clock = context_.clock] { return clock.wallNow(); },
        .calendar = platform::Calendar("gregorian", calendar.timeZone, calendar.locale),
        .locale = calendar.locale,
        .randomSource = [random](std::int64_t lowest, std::int64_t highest) {
            return std::uniform_int_distribution<std::int64_t>(lowest, highest)(*random);
        },
        .uuidSource = [] { return platform::Uuid::random().uuidString(); }});
    inlinePreviewPanel_ =
        std::make_unique<InlinePreviewPanelController>(desktop.ui, *mouseEventMonitors_, panelScreens);
    macroController_ = std::make_unique<MacroController>(MacroController::Dependencies{
        .engine = std::move(macroEngine),
        .panel = *inlinePreviewPanel_,
        .focusModel = *focusModel_,
        .inputMonitor = *inputMonitor_,
        .inserter = *inserter_,
        .runLoop = context_.runLoop,
        .mouseMonitors = mouseEventMonitors_,
        .isEnabled = [settings] { return settings->isMacroExpansionEnabled().get(); },
        .acceptKeyLabel = [settings, focus = focusModel_.get()]() -> std::optional<std::string> {
            const auto binding = settings->shortcuts().acceptanceBinding(focus->snapshot().bundleIdentifier);
            if (binding.keyCode == kUnassignedKeyCode) return std::nullopt;
            return binding.label;
        },
        .logger = DravelLog::suggestion(),
        .mayLogTypedText = mayLogTypedText});
    inlineCommandCoordinator_ =
        std::make_unique<InlineCommandCoordinator>(*emojiPickerController_, *macroController_, *inputMonitor_);
    suggestionCoordinator_->inlineCommandObserver =
        [coordinator = inlineCommandCoordinator_.get(), alive = std::weak_ptr<bool>(inlineCommandsAlive_)](
            const CapturedInputEvent& event) { return alive.lock() ? coordinator->handle(event) : false; };
    suggestionCoordinator_->inlineCommandShows = [coordinator = inlineCommandCoordinator_.get(),
                                                  alive = std::weak_ptr<bool>(inlineCommandsAlive_)] {
        return alive.lock() && coordinator->isCapturing();
    };

    wireSubscriptions();
}

DravelAppEnvironment::~DravelAppEnvironment() {
    // Work posted for this object and not yet run is dropped from here on.
    lifetime_.invalidate();
    // Subscriptions end before the services they reach; the coordinator
    // before what it holds, the corrector before its word lists and loads.
    cancellables_.clear();
    *inlineCommandsAlive_ = false;
    inlineCommandCoordinator_.reset();
    macroController_.reset();
    emojiPickerController_.reset();
    suggestionCoordinator_.reset();
    symSpellCorrector_.reset();
    // Background jobs in hand (strip analyses, font scans, OCR preparation,
    // file checks) finish while the services they read still exist; what
    // they post back is dropped by their owners' lifetimes.
    spellingLoadExecutor_.reset();
    context_.runLoop.waitForBackgroundWork();
}

std::function<MacroEnvironment()> DravelAppEnvironment::macroDemoEnvironment() const {
    const SuggestionCalendar calendar = hostCalendar(context_.process);
    return [calendar, &clock = context_.clock] {
        auto random = std::make_shared<std::mt19937_64>(std::random_device{}());
        return MacroEnvironment{
            .now = [&clock] { return clock.wallNow(); },
            .calendar = platform::Calendar("gregorian", calendar.timeZone, calendar.locale),
            .locale = calendar.locale,
            .randomSource = [random](std::int64_t lowest, std::int64_t highest) {
                return std::uniform_int_distribution<std::int64_t>(lowest, highest)(*random);
            },
            .uuidSource = [] { return platform::Uuid::random().uuidString(); }};
    };
}

WelcomeServices DravelAppEnvironment::makeWelcomeServices() {
    auto& desktop = context_.platform;
    auto macroEnvironment = macroDemoEnvironment();
    return WelcomeServices{
        .permissionManager = *permissionManager_,
        .runtimeModel = *runtimeModel_,
        .runtimeManager = *runtimeManager_,
        .modelDownloadManager = *modelDownloadManager_,
        .suggestionSettings = *suggestionSettings_,
        .foundationModelAvailabilityService = *availabilityService_,
        .userDefaults = context_.standardDefaults,
        .runLoop = context_.runLoop,
        .physicalMemoryBytes = [] { return platform::ProcessInfo::physicalMemory(); },
        .makeInlinePredictionMonitor =
            [&desktop] {
                return std::make_unique<SystemInlinePredictionMonitor>(
                    desktop.inlinePrediction, [&workspace = desktop.workspace](std::function<void()> handler) {
                        return workspace.onDidActivateApplication(
                            [handler = std::move(handler)](const platform::RunningApplication&) { handler(); });
                    });
            },
        .makeMacroExamples = [macroEnvironment] { return makeMacroDemoExamples(makeStandardMacroEngine(macroEnvironment())); },
        .macroReferenceGroups = [macroEnvironment] { return MacroReferenceSheet::defaultGroups(macroEnvironment()); },
        .permissions = onboardingPermissionViews()};
}

OnboardingPermissionViews DravelAppEnvironment::onboardingPermissionViews() {
    PermissionManager& permissions = *permissionManager_;
    PermissionGuidanceController& guidance = *permissionGuidanceController_;
    return {
        .permissionStep = [&permissions, &guidance] { return WelcomePermissionStepView(permissions, guidance).body(); },
        .permissionReminder =
            [&permissions, &guidance](std::function<void()> onDismiss) {
                return PermissionReminderView(permissions, guidance, std::move(onDismiss)).body();
            },
        .stopGuidance = [&guidance] { guidance.stopGuidance(); },
    };
}

platform::ui::Node DravelAppEnvironment::performancePane() {
    const SuggestionCalendar calendar = hostCalendar(context_.process);
    return PerformancePaneView(*suggestionSettings_, *performanceMetricsStore_, *qualityMetricsStore_,
                               *systemMetricsStore_)
        .anchor([](platform::ui::Node row, std::string_view item) {
            const auto anchored = parseSettingsItem(item);
            return anchored ? settingsItemAnchor(std::move(row), *anchored) : row;
        })
        .page([](std::vector<platform::ui::Node> sections) {
            return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
        })
        .locale(calendar.locale, calendar.timeZone)
        .body();
}

BundledRuntimeLocator DravelAppEnvironment::runtimeLocator() const {
    return BundledRuntimeLocator(context_.bundle, platform::Folders(context_.process), context_.standardDefaults);
}

bool DravelAppEnvironment::isCaptureSuppressed(const std::optional<std::string>& bundleIdentifier) {
    auto& settings = *suggestionSettings_;
    if (!settings.isGloballyEnabled().get()) return true;
    if (settings.isTemporarilyPaused()) return true;
    if (!bundleIdentifier) {
        calendarGuard_->updateSuppression(false);
        return false;
    }
    if (settings.isApplicationDisabled(bundleIdentifier)) return true;
    if (*bundleIdentifier == CalendarAccessibilityCaptureGuard::calendarBundleIdentifier)
        return calendarGuard_->isDateTimeInteractionActive();
    calendarGuard_->updateSuppression(false);
    return false;
}

bool DravelAppEnvironment::shouldProcessEvents() {
    auto& settings = *suggestionSettings_;
    if (!settings.isGloballyEnabled().get() || settings.isTemporarilyPaused()) return false;
    const auto& bundleIdentifier = focusModel_->snapshot().bundleIdentifier;
    if (!bundleIdentifier) {
        calendarGuard_->updateSuppression(false);
        return true;
    }
    if (*bundleIdentifier == CalendarAccessibilityCaptureGuard::calendarBundleIdentifier) {
        if (calendarGuard_->isDateTimeInteractionActive()) return false;
    } else {
        calendarGuard_->updateSuppression(false);
    }
    if (terminalApplicationBundleIdentifiers().contains(*bundleIdentifier)) return false;
    if (settings.isApplicationDisabled(bundleIdentifier)) return false;
    return true;
}

bool DravelAppEnvironment::shouldRecordTyping(const FocusSnapshot& snapshot, SuggestionSettingsModel& settings,
                                              const LowPowerModeMonitor& lowPower,
                                              const PermissionManager& permissions,
                                              const platform::UserDefaults& defaults) {
    const auto current = settings.settingsSnapshot();
    if (!current.isGloballyEnabled) return false;
    if (current.isTemporarilyPaused) return false;
    if (lowPower.isLowPowerModeEnabled() && current.isLowPowerModeAutoDisableEnabled) return false;
    const auto domains = disabledDomains(defaults);
    if (snapshot.bundleIdentifier && current.disabledAppBundleIdentifiers.contains(*snapshot.bundleIdentifier))
        return false;
    if (snapshot.context && snapshot.context->focusedURLString) {
        if (auto host = normalizedHost(*snapshot.context->focusedURLString);
            host && hostMatchesAnyDomain(host, domains))
            return false;
    }
    if (snapshot.bundleIdentifier && terminalApplicationBundleIdentifiers().contains(*snapshot.bundleIdentifier))
        return false;
    if (current.suggestInIntegratedTerminals || !snapshot.context) return permissions.accessibilityGranted();
    return snapshot.context->isIntegratedTerminal ? false : permissions.accessibilityGranted();
}

void DravelAppEnvironment::wireSubscriptions() {
    // Focus snapshots into typing history come first; the store records a
    // field only where the application's rules allow it.
    typingHistoryStore_->setRecordingPredicate(
        [settings = suggestionSettings_.get(), lowPower = lowPowerModeMonitor_.get(),
         permissions = permissionManager_.get(), &defaults = context_.standardDefaults](const FocusSnapshot& snapshot) {
            return shouldRecordTyping(snapshot, *settings, *lowPower, *permissions, defaults);
        });
    cancellables_ += focusModel_->subscribeSnapshot(
        [store = typingHistoryStore_.get()](const FocusSnapshot& snapshot) { store->handleFocusSnapshot(snapshot); });

    // The focus debug overlay is part of the program, but nothing creates
    // one; while one exists, each change of its development setting switches
    // it off and stops the focus model's poll events.
    auto lastOverlaySetting = std::make_shared<std::optional<bool>>();
    cancellables_ += suggestionSettings_->showDevelopmentDebugOverlays().subscribe(
        [this, lastOverlaySetting](const bool& on) {
            if (*lastOverlaySetting == on) return;
            *lastOverlaySetting = on;
            if (focusDebugOverlayController_) focusDebugOverlayController_->handleSwitchChange(*focusModel_);
        });

    // The focus-poll interval (stored in milliseconds) into the tracker.
    auto lastPollInterval = std::make_shared<std::optional<std::int64_t>>();
    cancellables_ += suggestionSettings_->focusPollIntervalMilliseconds().subscribe(
        [focus = focusModel_.get(), lastPollInterval](const std::int64_t& milliseconds) {
            if (*lastPollInterval == milliseconds) return;
            *lastPollInterval = milliseconds;
            focus->tracker().updatePollInterval(std::chrono::milliseconds(milliseconds));
        });

    // The toggle binding's key code decides whether the toggle tap exists;
    // the monitor reads its providers (and so the stored binding) again.
    auto lastToggleKeyCode = std::make_shared<std::optional<std::uint16_t>>();
    cancellables_ += suggestionSettings_->shortcuts().globalToggleBinding().subscribe(
        [monitor = inputMonitor_.get(), lastToggleKeyCode](const SuggestionShortcutBindingSettings& binding) {
            if (*lastToggleKeyCode == binding.keyCode) return;
            *lastToggleKeyCode = binding.keyCode;
            monitor->refreshToggleTap();
        });

    // The engine and model follow the power source while power-based
    // switching is on: any change of the source, of the switch, of either
    // source's choice or of the local models on offer applies the profile.
    auto applyProfile = [this](const auto&) {
        applyPowerProfile(powerSourceMonitor_->isPluggedIn(), *runtimeModel_, *suggestionSettings_,
                          *availabilityService_);
    };
    auto& settings = *suggestionSettings_;
    cancellables_ += powerSourceMonitor_->isPluggedInPublisher().subscribe(applyProfile);
    cancellables_ += settings.isPowerBasedModelSwitchingEnabled().subscribe(applyProfile);
    cancellables_ += settings.batteryEngine().subscribe(applyProfile);
    cancellables_ += settings.batteryModelFilename().subscribe(applyProfile);
    cancellables_ += settings.batteryEndpointModelName().subscribe(applyProfile);
    cancellables_ += settings.pluggedInEngine().subscribe(applyProfile);
    cancellables_ += settings.pluggedInModelFilename().subscribe(applyProfile);
    cancellables_ += settings.pluggedInEndpointModelName().subscribe(applyProfile);
    cancellables_ += runtimeModel_->availableModels().subscribe(applyProfile);

    // Choosing the endpoint engine checks the connection anew.
    auto lastEngine = std::make_shared<std::optional<SuggestionEngineKind>>();
    cancellables_ += suggestionSettings_->selectedEngine().subscribe(
        [this, lastEngine](const SuggestionEngineKind& engine) {
            if (*lastEngine == engine) return;
            *lastEngine = engine;
            if (engine == SuggestionEngineKind::openAICompatible) {
                context_.runLoop.post(lifetime_, [this] { refreshEndpointConnection(); });
            }
        });

    // A new address or key makes any connection check in flight stale.
    cancellables_ += suggestionSettings_->openAICompatibleBaseURL().subscribe(
        [this](const std::string&) { resetEndpointConnection(); }, false);
    cancellables_ += suggestionSettings_->endpointCredentialRevision().subscribe(
        [this](const std::uint64_t&) { resetEndpointConnection(); }, false);
}

void DravelAppEnvironment::applyPowerProfile(bool isPluggedIn, RuntimeBootstrapModel& runtimeModel,
                                             SuggestionSettingsModel& suggestionSettings,
                                             const FoundationModelAvailabilityService& availabilityService) {
    if (!suggestionSettings.isPowerBasedModelSwitchingEnabled().get()) return;
    const PowerProfile profile = suggestionSettings.powerProfile(isPluggedIn);
    if (const auto* llama = std::get_if<PowerProfile::Llama>(&profile.value)) {
        const auto& models = runtimeModel.availableModels().get();
        const bool switchesModel =
            !llama->filename.empty() &&
            std::any_of(models.begin(), models.end(),
                        [&](const RuntimeModelOption& model) { return model.filename == llama->filename; }) &&
            runtimeModel.selectedModelFilename().get() != llama->filename;
        // Choosing the local engine starts a runtime that is not loaded at
        // once, with the model selected at that moment, and a model switch
        // is refused while it starts: a runtime that is about to start
        // therefore takes the profile's model as its selection first.
        if (switchesModel && !suggestionSettings.shouldKeepLocalModelLoaded() &&
            runtimeModel.activity().kind == RuntimeBootstrapModel::Activity::Kind::idle) {
            runtimeModel.updateSelectedModel(llama->filename);
            suggestionSettings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
            return;
        }
        suggestionSettings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
        if (!switchesModel) return;
        context_.runLoop.post(lifetime_, [&runtimeModel, filename = llama->filename] {
            runtimeModel.selectModel(filename);
        });
    } else if (const auto* endpoint = std::get_if<PowerProfile::OpenAICompatible>(&profile.value)) {
        if (endpoint->modelName.empty()) return;
        suggestionSettings.setOpenAICompatibleModelName(endpoint->modelName);
        suggestionSettings.setSelectedEngine(SuggestionEngineKind::openAICompatible);
    } else {
        if (!availabilityService.state().get().isAvailable) return;
        suggestionSettings.setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    }
}

void DravelAppEnvironment::refreshEndpointConnection() {
    auto configuration = makeEndpointConfiguration(*suggestionSettings_);
    auto key = credentialStore_->loadAPIKey();
    if (!configuration || !key) {
        // Configuration and key errors leave the connection idle.
        connectionModel_->resetToIdle();
        return;
    }
    connectionModel_->refresh(*configuration, *key);
}

void DravelAppEnvironment::resetEndpointConnection() {
    if (suggestionSettings_->selectedEngine().get() == SuggestionEngineKind::openAICompatible)
        connectionModel_->resetToIdle();
}

}  // namespace dravel
