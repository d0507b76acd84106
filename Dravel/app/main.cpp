// The process entry: builds the platform's real services, runs the
// application delegate on the main run loop, and treats SIGINT and SIGTERM as
// the request to terminate.

#include "Dravel/app/AppDelegate.h"

#include "Platform/defaults/JsonFileDefaults.h"
#include "Platform/foundation/Folders.h"
#include "Platform/http/CurlHTTPClient.h"
#include "Platform/keychain/SecretServiceKeychain.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"
#include "Platform/sim/SimPower.h"

#include <csignal>
#include <filesystem>
#include <pthread.h>
#include <thread>

extern char** environ;

namespace {

using namespace dravel;
namespace fs = std::filesystem;

std::optional<fs::path> autostartFolder(const platform::ProcessInfo& process) {
    if (auto config = process.environment("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute())
        return fs::path(*config) / "autostart";
    if (auto home = process.environment("HOME"); home && !home->empty()) return fs::path(*home) / ".config/autostart";
    return std::nullopt;
}

fs::path ownExecutable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

}  // namespace

int main(int argc, char** argv) {
    auto process = platform::ProcessInfo::fromMain(argc, argv, environ);

    // Termination signals are taken by one thread with sigwait, so every
    // other thread (the run loop's workers included) must have them blocked:
    // block them before any thread starts.
    sigset_t terminationSignals;
    sigemptyset(&terminationSignals);
    sigaddset(&terminationSignals, SIGINT);
    sigaddset(&terminationSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminationSignals, nullptr);

    platform::SystemClock clock;
    platform::RunLoop runLoop(clock);
    platform::Folders folders(process);
    const auto bundle = platform::BundleInfo::main();

    // Without a home folder the settings live in memory for this run only.
    std::unique_ptr<platform::UserDefaults> defaults;
    if (auto support = folders.applicationSupport()) {
        defaults = std::make_unique<platform::JsonFileDefaults>(platform::JsonFileDefaults::pathForDomain(
            *support / bundle.name, bundle.bundleIdentifier));
    } else {
        defaults = std::make_unique<platform::InMemoryDefaults>();
    }

    platform::XdgAutostartLoginItem loginItem(
        autostartFolder(process), ownExecutable(), bundle.name,
        process.environment(platform::XdgAutostartLoginItem::launchMarkerVariable) == std::optional<std::string>("1"));

    // The desktop the services follow: here the simulated one, with its
    // primary display and the Accessibility permission granted.
    sim::SimDesktop desktop(clock);
    desktop.useDefaultScreen();
    sim::SimPasteboard pasteboard;
    sim::SimInputSources inputSources;
    sim::SimKeyboard keyboard(desktop, &pasteboard, &inputSources);
    sim::SimPower power;
    sim::SimPermissions permissions(desktop);
    permissions.setAccessibility(true);

    // Secrets go to the Secret Service; without one, storing them fails
    // rather than falling back to a file.
    platform::SecretServiceKeychain keychain;
    platform::CurlHTTPClient http(runLoop.background(), clock);

    AppDelegate delegate(AppContext{process, bundle, clock, runLoop, *defaults, loginItem,
                                    PlatformServices{desktop.accessibility(), desktop.workspace(), desktop.screenList(),
                                                     keyboard, pasteboard, inputSources, power, permissions,
                                                     keychain, http, platform::ProcessInfo::processIdentifier()}});
    runLoop.post([&] { delegate.applicationDidFinishLaunching(); });

    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&terminationSignals, &signal);
        runLoop.post([&] {
            delegate.applicationWillTerminate();
            runLoop.stop();
        });
    });

    runLoop.run();
    signalWaiter.join();
    return 0;
}
