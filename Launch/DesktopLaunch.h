#pragma once

#include "Dravel/app/AppDelegate.h"
#include "Launch/ExitDeadline.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/x11/X11World.h"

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

// The whole application on a desktop: the platform's real folders and
// defaults, the login item its options choose, a world (the real desktop of
// an X11 session, or the simulated desktop: the system clock, the run loop,
// the desktop with its keyboard, pasteboard, input sources, power and
// permissions, the Secret Service keychain, HTTP, spelling and language
// recognition), and the application delegate on top. Both the process entry
// and the terminal host start the application through it.
//
// The termination signals are blocked in the constructing thread before any
// other thread starts, and taken by one waiting thread while `run()` runs; a
// signal asks the delegate to terminate on the main thread. From a signal
// (or the display going away) the process ends within `ExitDeadline::limit`,
// however the shutdown fares.
class DesktopLaunch {
public:
    // Which facility Open at Login registers with.
    enum class LoginItemKind {
        // The simulated desktop's own record: nothing outside the process
        // changes (the terminal host, tests).
        simulated,
        // An XDG autostart entry: the application proper only.
        xdgAutostart,
    };

    // Which desktop the application serves.
    enum class DesktopKind {
        // The simulated desktop, seen by nobody but the terminal host and tests.
        simulated,
        // The X11 session that $DISPLAY (or `display`) names.
        x11,
    };

    struct Options {
        DesktopKind desktop = DesktopKind::simulated;
        // The X display for the real desktop; empty: $DISPLAY.
        std::string display;
        // SIGHUP also terminates (for a host that lives in a terminal).
        bool hangupTerminates = false;
        LoginItemKind loginItem = LoginItemKind::simulated;
        // What the XDG login item starts; absent: this process's own program.
        std::optional<std::filesystem::path> loginItemExecutable;
    };

    // The application menu's entry for this program (the one its autostart
    // entry starts), in the user's applications folder: written unless it is
    // there already, and said so on standard output when it is new. Returns
    // the process's exit status.
    static int installApplicationMenuEntry(int argc, const char* const* argv, const char* const* envp);

    // What a Wayland session gets, said once at start on the real desktop; none
    // on an X11 session.
    static std::optional<std::string> waylandSessionNote(const platform::ProcessInfo& process);

    // `argv` and `envp` as main() receives them (envp may be null).
    DesktopLaunch(int argc, const char* const* argv, const char* const* envp, Options options);
    ~DesktopLaunch();
    DesktopLaunch(const DesktopLaunch&) = delete;
    DesktopLaunch& operator=(const DesktopLaunch&) = delete;

    // Why the desktop could not be used (no X server reachable, say); the
    // application was not started and `run()` must not be called.
    const std::optional<std::string>& startError() const { return startError_; }

    const platform::ProcessInfo& process() const { return process_; }
    const platform::BundleInfo& bundle() const { return bundle_; }
    const platform::Folders& folders() const { return folders_; }
    platform::Clock& clock() { return world().clock(); }
    platform::RunLoop& runLoop() { return world().runLoop(); }
    platform::UserDefaults& defaults() { return *defaults_; }
    // For the user, when the settings file could not be used at start: what
    // was wrong and where the file went.
    const std::optional<std::string>& settingsFileStatus() const { return settingsFileStatus_; }
    // The simulated world; on the real desktop, the one beneath it, which
    // holds no application.
    sim::SimWorld& world() { return x11_ ? x11_->base() : *simulated_; }
    // The real desktop, when the application serves one.
    platform::x11::X11World* realDesktop() { return x11_.get(); }
    sim::SimDesktop& desktop() { return world().desktop(); }
    sim::SimKeyboard& keyboard() { return world().keyboard(); }
    platform::ui::UIRuntime& ui() { return world().ui(); }
    AppDelegate& delegate() { return *delegate_; }

    // Posts the launch to the delegate, then runs the main run loop until the
    // application terminates. Returns the process's exit status: 0, or 1
    // when the X server went away.
    int run();
    // Main thread: what a reopen of the application does, then the
    // menu-bar window under the pointer. The delegate's reopen rule comes
    // first (it shows Settings instead when the menu-bar icon is hidden);
    // on the real desktop the status item's panel opens.
    void openMenuBarWindow();
    // Main thread: the menu-bar window asked for by name (--menu): opens it,
    // or closes it when it shows, as a click on the status icon does; what
    // a reopen does where no status item shows.
    void toggleMenuBarWindow();
    // Main thread: the menu-bar window asked for at launch (--menu): opens
    // it unless it shows already (as it does by itself where no status
    // area shows the icon).
    void showMenuBarWindow();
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
    // Built after the signal mask: their run loops start threads. One of the
    // two is there.
    std::unique_ptr<sim::SimWorld> simulated_;
    std::unique_ptr<platform::x11::X11World> x11_;
    std::optional<std::string> startError_;
    int exitStatus_ = 0;
    platform::Folders folders_;
    platform::BundleInfo bundle_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::optional<std::string> settingsFileStatus_;
    std::unique_ptr<platform::LoginItemRegistering> loginItem_;
    std::unique_ptr<AppDelegate> delegate_;

    bool terminating_ = false;
    ExitDeadline exitDeadline_;
    std::atomic<bool> displayLostSaid_{false};
    std::atomic<bool> signalWaiterDone_{false};
    std::atomic<bool> signalWaiterReturned_{false};
    std::thread signalWaiter_;
    platform::Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel
