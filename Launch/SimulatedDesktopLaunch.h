#pragma once

#include "Dravel/app/AppDelegate.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimWorld.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace dravel::platform {
namespace ui {
class UIRuntime;
}
}  // namespace dravel::platform

namespace dravel {

// The whole application on the simulated desktop: the platform's real
// folders and defaults, the login item its options choose, the simulated world (the system clock,
// the run loop, the desktop with its keyboard, pasteboard, input sources,
// power and permissions, the Secret Service keychain, HTTP, spelling and
// language recognition), and the application delegate on top. Both the
// process entry and the terminal host start the application through it.
//
// The termination signals are blocked in the constructing thread before any
// other thread starts, and taken by one waiting thread while `run()` runs; a
// signal asks the delegate to terminate on the main thread.
class SimulatedDesktopLaunch {
public:
    // Which facility Open at Login registers with.
    enum class LoginItemKind {
        // The simulated desktop's own record: nothing outside the process
        // changes (the terminal host, tests).
        simulated,
        // An XDG autostart entry: the application proper only.
        xdgAutostart,
    };

    struct Options {
        // SIGHUP also terminates (for a host that lives in a terminal).
        bool hangupTerminates = false;
        LoginItemKind loginItem = LoginItemKind::simulated;
        // What the XDG login item starts; absent: this process's own program.
        std::optional<std::filesystem::path> loginItemExecutable;
    };

    // `argv` and `envp` as main() receives them (envp may be null).
    SimulatedDesktopLaunch(int argc, const char* const* argv, const char* const* envp, Options options);
    ~SimulatedDesktopLaunch();
    SimulatedDesktopLaunch(const SimulatedDesktopLaunch&) = delete;
    SimulatedDesktopLaunch& operator=(const SimulatedDesktopLaunch&) = delete;

    const platform::ProcessInfo& process() const { return process_; }
    const platform::BundleInfo& bundle() const { return bundle_; }
    const platform::Folders& folders() const { return folders_; }
    platform::Clock& clock() { return world_.clock(); }
    platform::RunLoop& runLoop() { return world_.runLoop(); }
    platform::UserDefaults& defaults() { return *defaults_; }
    // For the user, when the settings file could not be used at start: what
    // was wrong and where the file went.
    const std::optional<std::string>& settingsFileStatus() const { return settingsFileStatus_; }
    sim::SimWorld& world() { return world_; }
    sim::SimDesktop& desktop() { return world_.desktop(); }
    sim::SimKeyboard& keyboard() { return world_.keyboard(); }
    platform::ui::UIRuntime& ui() { return world_.ui(); }
    AppDelegate& delegate() { return *delegate_; }

    // Posts the launch to the delegate, then runs the main run loop until the
    // application terminates. Returns the process's exit status.
    int run();
    // Main thread: the delegate's termination (once), then the run loop stops.
    void terminate();
    bool isTerminating() const { return terminating_; }

private:
    struct SignalMask {
        explicit SignalMask(bool hangup);
        sigset_t set;
    };
    // The signal thread: a signal ends the application while `owner` lives.
    void waitForSignals(const platform::LifetimeHandle& owner);

    SignalMask signals_;
    platform::ProcessInfo process_;
    // Built after the signal mask: its run loop starts threads.
    sim::SimWorld world_;
    platform::Folders folders_;
    platform::BundleInfo bundle_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::optional<std::string> settingsFileStatus_;
    std::unique_ptr<platform::LoginItemRegistering> loginItem_;
    std::unique_ptr<AppDelegate> delegate_;

    bool terminating_ = false;
    std::atomic<bool> signalWaiterDone_{false};
    std::atomic<bool> signalWaiterReturned_{false};
    std::thread signalWaiter_;
    platform::Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel
