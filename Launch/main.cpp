// The process entry: starts the application on the real desktop of the X11
// session that $DISPLAY names (or, with --simulated, on the simulated
// desktop) and treats SIGINT and SIGTERM as the request to terminate; with
// --install-desktop-entry alone, puts the program in the application menu.
//
// On the real desktop one instance runs per session: it owns the
// application's name on the session bus, and a later launch asks it to open
// its menu-bar window instead of starting again. --menu opens that window at
// launch too (the way to reach it where the desktop shows no status icons).

#include "Launch/DesktopLaunch.h"

#include "Platform/linux/ApplicationInstance.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <pthread.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: what libraries keep until the process ends is not a leak
// of ours. fontconfig loses its configuration's bytes once (see
// Platform/fonts); libdbus keeps the pending call of an accessibility request
// that libatspi gave up on when the application let it run out of time.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1\n"; }
#endif

int main(int argc, char** argv) {
    // The application menu's entry is written and nothing else happens.
    if (argc == 2 && std::strcmp(argv[1], "--install-desktop-entry") == 0)
        return dravel::DesktopLaunch::installApplicationMenuEntry(argc, argv, environ);
    // --simulated and --menu are the launcher's own; the application sees the rest.
    std::vector<char*> arguments;
    bool simulated = false;
    bool menu = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--simulated") == 0) {
            simulated = true;
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--menu") == 0) {
            menu = true;
            continue;
        }
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    using Launch = dravel::DesktopLaunch;
    using Instance = dravel::platform::ApplicationInstance;
    const std::string applicationName = dravel::platform::BundleInfo::main().bundleIdentifier;
    auto handOver = [&] {
        // --menu asks for the menu-bar window itself; a plain second launch
        // is a reopen, which brings the settings window forward when it is open.
        switch (Instance::forward(applicationName, menu ? "menu" : "reopen")) {
        case Instance::Forwarded::done:
            std::fputs("Dravel is already running; its menu opens where the pointer is.\n", stderr);
            return 0;
        case Instance::Forwarded::failed:
            std::fputs("Dravel is already running but did not answer.\n", stderr);
            return 1;
        case Instance::Forwarded::none: break;
        }
        return -1;
    };
    if (!simulated) {
        // The hand-over starts GDBus's own thread, which lives on: it must
        // leave the termination signals to the launch's waiting thread, as
        // every thread does (the launch blocks them again for its own).
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGINT);
        sigaddset(&termination, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &termination, nullptr);
        if (const int status = handOver(); status >= 0) return status;
    }
    // The application proper registers itself to open at login for real.
    Launch launch(static_cast<int>(arguments.size() - 1), arguments.data(), environ,
                  {.desktop = simulated ? Launch::DesktopKind::simulated : Launch::DesktopKind::x11,
                   .loginItem = Launch::LoginItemKind::xdgAutostart});
    if (const auto& error = launch.startError()) {
        std::fprintf(stderr,
                     "Dravel cannot start: %s.\n"
                     "It shows its windows on an X11 desktop session; start it from one (or with DISPLAY naming "
                     "a reachable X server), or pass --simulated for the simulated desktop.\n",
                     error->c_str());
        return 1;
    }
    std::unique_ptr<Instance> instance;
    if (auto* desktop = launch.realDesktop(); desktop && desktop->bus()) {
        instance = std::make_unique<Instance>(*desktop->bus(), applicationName);
        if (!instance->claim()) {
            // Another launch took the name meanwhile.
            if (const int status = handOver(); status >= 0) return status;
        }
        instance->onActivate = [&launch](const std::string& action) {
            if (action == "menu") {
                launch.toggleMenuBarWindow();
                return true;
            }
            if (!action.empty() && action != "reopen") return false;
            launch.openMenuBarWindow();
            return true;
        };
    }
    if (menu) {
        // After the launch, which `run()` posts first.
        launch.runLoop().post([&launch] { launch.runLoop().post([&launch] { launch.showMenuBarWindow(); }); });
    }
    const int status = launch.run();
    instance.reset();
    return status;
}
