#pragma once

#include "Dravel/app/AppContext.h"
#include "Dravel/app/DravelAppEnvironment.h"

#include "Platform/runloop/Published.h"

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

    // Opens the settings window. Until the settings window is part of the
    // build, nothing is bound here and a request to open it is only logged.
    std::function<void()> showSettingsWindow;

private:
    void applyLaunchAtLoginDefaultIfNeeded();
    void startRuntime(bool keepLocalModelLoaded);
    void handleFocusSnapshot(const FocusSnapshot& snapshot);
    void updateActivationIndicator(const FocusSnapshot& snapshot,
                                   const std::optional<SuggestionSettingsSnapshot>& settings);
    void hideActivationIndicator();

    AppContext context_;
    platform::SubscriptionSet cancellables_;
    bool didStartServices_ = false;
    std::unique_ptr<DravelAppEnvironment> environment_;
};

}  // namespace dravel
