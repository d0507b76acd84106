#include "Dravel/app/AppDelegate.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/writing/InlinePredictionNudge.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <memory>

namespace dravel {

namespace {

std::shared_ptr<const platform::Clock> borrowClock(const platform::Clock& clock) {
    // The clock outlives the process's logging; the pointer only borrows it.
    return std::shared_ptr<const platform::Clock>(&clock, [](const platform::Clock*) {});
}

}  // namespace

AppDelegate::AppDelegate(AppContext context) : context_(std::move(context)) {
    bootstrapLogging(context_.process, borrowClock(context_.clock));
    environment_ = std::make_unique<DravelAppEnvironment>(context_);
    // The coordinator outlives every callback the delegate installs into the
    // environment's services; model-folder changes come with model downloads.
    environment_->runtimeModel().onWillReloadModel = [coordinator = &environment_->suggestionCoordinator()] {
        coordinator->prepareForRuntimeModelSwitch();
    };
    // A model file arrived or went: the runtime rescans its models and the
    // engine chosen in the settings is applied again.
    environment_->modelDownloadManager().onModelDirectoryChanged = [this] {
        environment_->runtimeManager().refreshAvailableModels();
        startRuntime(environment_->suggestionSettings().shouldKeepLocalModelLoaded());
    };
    cancellables_ += environment_->permissionManager().accessibilityGrantedPublisher(
        [monitor = &environment_->inputMonitor()](bool) { monitor->reconcileTaps(); });
    cancellables_ += environment_->suggestionSettings().subscribeShouldKeepLocalModelLoaded(
        [this](bool keepLoaded) { startRuntime(keepLoaded); }, false);
    cancellables_ += environment_->focusModel().subscribeSnapshot(
        [this](const FocusSnapshot& snapshot) { handleFocusSnapshot(snapshot); });
    cancellables_ += environment_->suggestionSettings().settingsSnapshotPublisher().subscribe(
        [this](const SuggestionSettingsSnapshot& settings) {
            updateActivationIndicator(environment_->focusModel().snapshot(), settings);
        },
        false);
    showSettingsWindow = [coordinator = &environment_->settingsCoordinator()] { coordinator->showSettingsWindow(); };
    // Without a status area, the menu-bar window is how Dravel is found.
    environment_->welcomeCoordinator().onboardingFinished = [this] {
        menuAfterOnboarding_ =
            context_.runLoop.postAfter(menuAfterOnboardingDelay, lifetime_, [this] { openMenuWithoutStatusArea(); });
    };
    cancellables_ += context_.platform.ui.statusAreaShown().subscribe(
        [this](const std::optional<bool>&) { openMenuWithoutStatusArea(); }, false);
    environment_->onQuit = [this] {
        if (requestTermination) requestTermination();
    };
    buildMenuBar();
}

AppDelegate::~AppDelegate() {
    cancellables_.clear();
    menuBar_.reset();
    environment_.reset();
}

void AppDelegate::buildMenuBar() {
    auto& env = *environment_;
    menuBar_ = std::make_unique<MenuBar>();
    auto& m = *menuBar_;
    m.permissions = std::make_unique<PermissionStatusAdapter>(env.permissionManager());
    m.runtime = std::make_unique<RuntimeStatusAdapter>(env.runtimeModel(), env.runtimeManager());
    m.modelFiles = std::make_unique<ModelFilesAdapter>(env.modelDownloadManager());
    m.guidance = std::make_unique<PermissionGuidanceAdapter>(env.permissionGuidanceController());
    m.availability = std::make_unique<FoundationModelAvailabilityModel>();
    m.availability->state.set(env.foundationModelAvailabilityService().state().get());
    m.power = std::make_unique<PowerSourceAdapter>(env.powerSourceMonitor());
    m.inlinePredictionMonitor = std::make_unique<SystemInlinePredictionMonitor>(
        context_.platform.inlinePrediction,
        [&workspace = context_.platform.workspace](std::function<void()> handler) {
            return workspace.onDidActivateApplication(
                [handler = std::move(handler)](const platform::RunningApplication&) { handler(); });
        });
    m.inlinePrediction = std::make_unique<InlinePredictionStatusAdapter>(*m.inlinePredictionMonitor);
    m.acceptedWords = std::make_unique<AcceptedWordCountAdapter>(env.suggestionCoordinator().totalTabAcceptedWordCount());
    m.scene = std::make_unique<DravelMenuBarScene>(DravelMenuBarScene::Dependencies{
        .runtime = context_.platform.ui,
        .userDefaults = context_.standardDefaults,
        .window = MenuBarView{*m.permissions, *m.runtime, *m.modelFiles, *m.guidance, env.suggestionSettings(),
                              *m.availability, *m.power, env.appUpdateManager(), *m.inlinePrediction,
                              context_.standardDefaults, context_.clock, context_.bundle,
                              "https://github.com/dravel-app/dravel",
                              [this] {
                                  if (showSettingsWindow) showSettingsWindow();
                              },
                              {},
                              [this] {
                                  if (requestTermination) requestTermination();
                              },
                              platform::ProcessInfo::operatingSystemVersion()},
        .suggestionCoordinator = *m.acceptedWords,
        .showSettingsWindow = [this] {
            if (showSettingsWindow) showSettingsWindow();
        }});
}

void AppDelegate::applicationDidFinishLaunching() {
    const auto& log = DravelLog::app();
    if (environment_->isUnitTestHost()) {
        log.info("Unit test host detected; skipping production service startup");
        return;
    }
    const std::string shortVersion = context_.bundle.shortVersion.empty() ? "?" : context_.bundle.shortVersion;
    const std::string build = context_.bundle.buildNumber.empty() ? "?" : context_.bundle.buildNumber;
    log.info("Dravel " + shortVersion + " (build " + build + ") launching on macOS " +
             platform::ProcessInfo::operatingSystemVersionString());

    applyLaunchAtLoginDefaultIfNeeded();

    startRuntime(environment_->suggestionSettings().shouldKeepLocalModelLoaded());
    environment_->focusModel().tracker().start();
    environment_->inputMonitor().start();
    environment_->appUpdateManager().start();
    environment_->suggestionCoordinator().start();
    environment_->inlineCommandCoordinator().start();
    showOnboardingOrPermissionReminder();

    // The week before the reminder about the system's inline predictions
    // counts from the first launch.
    InlinePredictionNudge::recordStartDateIfNeeded(context_.standardDefaults, context_.clock.wallNow());

    didStartServices_ = true;
    log.info("All services started");
    openMenuWithoutStatusArea();

    const bool flag = context_.process.contains(openSettingsArgument);
    const bool iconVisible = environment_->suggestionSettings().isMenuBarIconVisible().get();
    const bool loginLaunch = context_.loginItem.wasLaunchedAsLoginItem();
    if (!flag && (iconVisible || loginLaunch)) return;
    if (!flag) log.info("Opening Settings because Dravel launched with its menu bar icon hidden");
    if (showSettingsWindow) showSettingsWindow();
}

void AppDelegate::showOnboardingOrPermissionReminder() {
    auto& welcome = environment_->welcomeCoordinator();
    auto& defaults = context_.standardDefaults;
    // Not completed for this version: the welcome window, and never the
    // reminder at the same launch.
    if (!OnboardingProgress::isCompleted(OnboardingProgress::completedVersion(defaults))) welcome.showWelcome();
    if (OnboardingProgress::isCompleted(OnboardingProgress::completedVersion(defaults)) &&
        !environment_->permissionManager().hasRequiredPermissions() && !welcome.permissionReminderWindow())
        welcome.showPermissionReminder();
}

bool AppDelegate::applicationShouldHandleReopen() {
    if (environment_->settingsCoordinator().window()) {
        if (showSettingsWindow) showSettingsWindow();
        return false;
    }
    const bool iconVisible = environment_->suggestionSettings().isMenuBarIconVisible().get();
    if (iconVisible) return true;
    DravelLog::app().info("Opening Settings because Dravel was reopened with its menu bar icon hidden");
    if (showSettingsWindow) showSettingsWindow();
    return false;
}

void AppDelegate::applicationWillTerminate() {
    if (!didStartServices_) return;
    DravelLog::app().info("Dravel terminating, releasing services");
    hideActivationIndicator();
    environment_->suggestionCoordinator().stop();
    environment_->typingHistoryStore().flush();
    environment_->inlineCommandCoordinator().stop();
    environment_->inputMonitor().stop();
    environment_->focusModel().tracker().stop();
    environment_->runtimeModel().cancelActivity();
    auto& runtime = environment_->runtimeManager();
    runtime.cancelModelLoad();
    runtime.state().set(RuntimeBootstrapState::idle());
    runtime.core().shutdown(std::chrono::milliseconds(1500));
}

void AppDelegate::startRuntime(bool keepLocalModelLoaded) {
    if (keepLocalModelLoaded) {
        environment_->runtimeModel().start();
    } else {
        environment_->runtimeModel().cancelActivity();
        environment_->runtimeManager().stop();
    }
}

void AppDelegate::handleFocusSnapshot(const FocusSnapshot& snapshot) {
    updateActivationIndicator(snapshot, std::nullopt);
}

void AppDelegate::updateActivationIndicator(const FocusSnapshot& snapshot,
                                            const std::optional<SuggestionSettingsSnapshot>& given) {
    auto& model = environment_->suggestionSettings();
    const SuggestionSettingsSnapshot settings = given ? *given : model.settingsSnapshot();
    if (!settings.isGloballyEnabled || settings.isTemporarilyPaused ||
        settings.disabledAppBundleIdentifiers.contains(snapshot.bundleIdentifier.value_or(std::string()))) {
        hideActivationIndicator();
        return;
    }
    // The icon tells that suggestions are active in the field: never in a
    // terminal, where they never are.
    const bool terminal =
        terminalApplicationBundleIdentifiers().contains(snapshot.bundleIdentifier.value_or(std::string())) ||
        (snapshot.context && snapshot.context->isIntegratedTerminal && !settings.suggestInIntegratedTerminals);
    if (snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context && !terminal) {
        const auto& context = *snapshot.context;
        const std::optional<Rect> fieldFrame = context.elementFrameRect ? context.elementFrameRect
                                                                        : context.inputFrameRect;
        environment_->activationIndicatorController().update(model.showIndicator().get(), fieldFrame,
                                                             context.caretRect);
        return;
    }
    hideActivationIndicator();
}

void AppDelegate::hideActivationIndicator() {
    if (auto* panel = environment_->activationIndicatorController().panel()) panel->orderOut();
}

void AppDelegate::openMenuWithoutStatusArea() {
    if (openedMenuWithoutStatusArea_ || !didStartServices_) return;
    auto& ui = context_.platform.ui;
    if (ui.statusAreaShown().get() != std::optional<bool>(false)) return;
    // The welcome window comes first; the menu follows its completion.
    if (!OnboardingProgress::isCompleted(OnboardingProgress::completedVersion(context_.standardDefaults))) return;
    // With the icon switched off there is no menu: Settings is the way in.
    if (!environment_->suggestionSettings().isMenuBarIconVisible().get()) return;
    openedMenuWithoutStatusArea_ = true;
    const platform::ui::Window* menu = menuBar_->scene->menuBarWindow();
    if (menu && menu->isVisible()) return;
    DravelLog::app().info("No status area shows Dravel's icon; opening its menu at the pointer");
    ui.toggleStatusItemWindowAtPointer();
}

void AppDelegate::applyLaunchAtLoginDefaultIfNeeded() {
    auto& defaults = context_.standardDefaults;
    if (defaults.boolValue(launchAtLoginDefaultAppliedKey)) return;
    if (auto registered = context_.loginItem.registerForLogin(); !registered) {
        // Not marked as applied, so the next launch tries again.
        DravelLog::app().error("Could not enable Open at Login: " + registered.error().description());
        return;
    }
    defaults.setBool(launchAtLoginDefaultAppliedKey, true);
    DravelLog::app().info("Applied default Open at Login = true (one-time)");
}

}  // namespace dravel
