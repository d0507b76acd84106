#pragma once

#include "Dravel/app/AppContext.h"
#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/app/MenuBarAdapters.h"
#include "Dravel/app/menubar/DravelMenuBarScene.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>

namespace dravel {

// Starts the services at launch and stops them at termination, in their
// fixed orders, and decides when Settings opens. Everything runs on the main
// thread.
class AppDelegate {
public:
    static constexpr const char* openSettingsArgument = "-dravel-open-settings";
    static constexpr const char* launchAtLoginDefaultAppliedKey = "dravelLaunchAtLoginDefaultApplied";

    // Configures logging (once per process), then builds the environment.
    explicit AppDelegate(AppContext context);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // The reopen rule: true lets the default handling run.
    bool applicationShouldHandleReopen();
    void applicationWillTerminate();

    bool didStartServices() const { return didStartServices_; }
    DravelAppEnvironment& environment() { return *environment_; }

    // Opens the settings window (the settings window coordinator's).
    std::function<void()> showSettingsWindow;
    // Ends the application (the menu bar's Quit); bound by whoever runs the
    // main run loop.
    std::function<void()> requestTermination;

    // The menu-bar extra, built with the delegate.
    DravelMenuBarScene& menuBarScene() { return *menuBar_->scene; }

private:
    void applyLaunchAtLoginDefaultIfNeeded();
    // The welcome window while onboarding is not completed for this
    // version; otherwise the permission reminder (the welcome coordinator's
    // hook for the permission half) while a required permission is missing.
    void showOnboardingOrPermissionReminder();
    void startRuntime(bool keepLocalModelLoaded);
    void handleFocusSnapshot(const FocusSnapshot& snapshot);
    void updateActivationIndicator(const FocusSnapshot& snapshot,
                                   const std::optional<SuggestionSettingsSnapshot>& settings);
    void hideActivationIndicator();
    // Where the desktop shows no status item (no panel's status area), the
    // menu-bar window opens once a run at the pointer, which says how to
    // open it again: once the launch is done and onboarding is complete
    // (after it, when it runs first).
    void openMenuWithoutStatusArea();
    // How long after onboarding's window has closed the menu opens: the
    // window manager has then given the keyboard elsewhere, which would
    // otherwise send the new menu away at once.
    static constexpr platform::Duration menuAfterOnboardingDelay = std::chrono::milliseconds(600);

    AppContext context_;
    platform::SubscriptionSet cancellables_;
    bool didStartServices_ = false;
    bool openedMenuWithoutStatusArea_ = false;
    std::unique_ptr<DravelAppEnvironment> environment_;

    // The menu bar's views of the running services, and the scene.
    struct MenuBar {
        std::unique_ptr<PermissionStatusAdapter> permissions;
        std::unique_ptr<RuntimeStatusAdapter> runtime;
        std::unique_ptr<ModelFilesModel> modelFiles;
        std::unique_ptr<PermissionGuidance> guidance;
        std::unique_ptr<FoundationModelAvailabilityModel> availability;
        std::unique_ptr<PowerSourceAdapter> power;
        std::unique_ptr<SystemInlinePredictionMonitor> inlinePredictionMonitor;
        std::unique_ptr<InlinePredictionStatusAdapter> inlinePrediction;
        std::unique_ptr<AcceptedWordCountAdapter> acceptedWords;
        std::unique_ptr<DravelMenuBarScene> scene;
    };
    void buildMenuBar();
    std::unique_ptr<MenuBar> menuBar_;
    platform::TimerHandle menuAfterOnboarding_;
    platform::Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel
