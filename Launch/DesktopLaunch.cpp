#include "Launch/DesktopLaunch.h"

#include "Platform/linux/JsonFileDefaults.h"
#include "Platform/linux/XdgApplicationEntry.h"
#include "Platform/linux/XdgAutostartLoginItem.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/ui/RuntimeAlerts.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/LinuxDesktopWording.h"

#include <cstdio>
#include <filesystem>
#include <pthread.h>

namespace dravel {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> autostartFolder(const platform::ProcessInfo& process) {
    if (auto config = process.environment("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute())
        return fs::path(*config) / "autostart";
    if (auto home = process.environment("HOME"); home && !home->empty()) return fs::path(*home) / ".config/autostart";
    return std::nullopt;
}

std::optional<fs::path> applicationsFolder(const platform::ProcessInfo& process) {
    if (auto data = process.environment("XDG_DATA_HOME"); data && fs::path(*data).is_absolute())
        return fs::path(*data) / "applications";
    if (auto home = process.environment("HOME"); home && !home->empty())
        return fs::path(*home) / ".local/share/applications";
    return std::nullopt;
}

fs::path ownExecutable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

}  // namespace

int DesktopLaunch::installApplicationMenuEntry(int argc, const char* const* argv, const char* const* envp) {
    const auto process = platform::ProcessInfo::fromMain(argc, argv, envp);
    const auto bundle = platform::BundleInfo::main();
    const platform::XdgApplicationEntry entry(applicationsFolder(process), ownExecutable(), bundle.name,
                                              bundle.resourceFolder / "DravelLogo.svg");
    const auto outcome = entry.install();
    if (!outcome) {
        std::fprintf(stderr, "Dravel: no application menu entry: %s.\n", outcome.error().c_str());
        return 1;
    }
    if (*outcome == platform::XdgApplicationEntry::Outcome::written)
        std::printf("Dravel is in the application menu now (%s starts this build).\n", entry.entryPath()->c_str());
    // An autostart entry that is there starts this build too; one that the
    // user removed stays removed.
    platform::XdgAutostartLoginItem loginItem(autostartFolder(process), ownExecutable(), bundle.name, false);
    if (loginItem.isRegistered()) {
        if (auto registered = loginItem.registerForLogin(); !registered)
            std::fprintf(stderr, "Dravel: the autostart entry still starts another build: %s.\n",
                         registered.error().description().c_str());
    }
    return 0;
}

std::optional<std::string> DesktopLaunch::waylandSessionNote(const platform::ProcessInfo& process) {
    const auto wayland = process.environment("WAYLAND_DISPLAY");
    const bool isWayland =
        (wayland && !wayland->empty()) || process.environment("XDG_SESSION_TYPE") == std::optional<std::string>("wayland");
    if (!isWayland) return std::nullopt;
    return "This is a Wayland session: Dravel works through its X server (XWayland), so it sees, suggests in and "
           "types into only the applications that run on XWayland, not native Wayland ones";
}

DesktopLaunch::SignalMask::SignalMask(bool hangup) {
    // Termination signals are taken by one thread with sigwait, so every
    // other thread (the run loop's workers included) must have them blocked:
    // they are blocked here, before any thread starts.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (hangup) sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

DesktopLaunch::DesktopLaunch(int argc, const char* const* argv, const char* const* envp,
                             Options options)
    : signals_(options.hangupTerminates),
      process_(platform::ProcessInfo::fromMain(argc, argv, envp)),
      folders_(process_),
      bundle_(platform::BundleInfo::main()) {
    // The desktop the services follow, on the system's clock. Secrets go to
    // the Secret Service; without one, storing them fails rather than
    // falling back to a file.
    if (options.desktop == DesktopKind::x11) {
        // The log lines on standard error in this desktop's words, from the
        // first one the world writes as it opens.
        bootstrapLogging(process_, std::make_shared<platform::SystemClock>(),
                         std::make_shared<platform::StandardErrorSystemLog>(
                             platform::SystemLogType::debug,
                             [words = platform::x11::LinuxDesktopWording::logTable()](std::string_view message) {
                                 return words.reworded(message);
                             }));
        auto world = platform::x11::X11World::open({.display = options.display,
                                                    .clock = sim::SimWorld::ClockKind::system,
                                                    .keychain = sim::SimWorld::KeychainKind::secretService});
        if (!world) {
            startError_ = world.error();
            return;
        }
        x11_ = std::move(*world);
    } else {
        // The simulated desktop, with its primary display and the
        // Accessibility permission granted.
        simulated_ = std::make_unique<sim::SimWorld>(sim::SimWorld::Options{
            .clock = sim::SimWorld::ClockKind::system, .keychain = sim::SimWorld::KeychainKind::secretService});
    }
    // Without a home folder the settings live in memory for this run only.
    if (auto support = folders_.applicationSupport()) {
        const auto ownFolder = *support / bundle_.name;
        auto fileDefaults = std::make_unique<platform::JsonFileDefaults>(
            platform::JsonFileDefaults::pathForDomain(ownFolder, bundle_.bundleIdentifier), ownFolder);
        settingsFileStatus_ = fileDefaults->loadStatus();
        defaults_ = std::move(fileDefaults);
    } else {
        defaults_ = std::make_unique<platform::InMemoryDefaults>();
    }

    if (options.loginItem == LoginItemKind::xdgAutostart) {
        loginItem_ = std::make_unique<platform::XdgAutostartLoginItem>(
            autostartFolder(process_), options.loginItemExecutable.value_or(ownExecutable()), bundle_.name,
            process_.environment(platform::XdgAutostartLoginItem::launchMarkerVariable) ==
                std::optional<std::string>("1"));
    } else {
        loginItem_ = std::make_unique<platform::InMemoryLoginItem>();
    }

    const auto processIdentifier = platform::ProcessInfo::processIdentifier();
    delegate_ = std::make_unique<AppDelegate>(AppContext{
        process_, bundle_, clock(), runLoop(), *defaults_, *loginItem_,
        x11_ ? x11_->services(processIdentifier) : simulated_->services(processIdentifier)});
    // Quit from the menu bar ends the run loop after the current event.
    delegate_->requestTermination = [this] { runLoop().post(lifetime_, [this] { terminate(); }); };
    if (x11_) {
        if (const auto note = waylandSessionNote(process_)) {
            std::fprintf(stderr, "Dravel: %s.\n", note->c_str());
            DravelLog::app().notice(*note);
        }
        // Without its display the program has nothing to show: it ends,
        // even when its main thread is held up (the alarm comes from another
        // thread).
        auto displayLost = [this] {
            if (!displayLostSaid_.exchange(true))
                std::fputs("Dravel: the connection to the X server was lost; quitting.\n", stderr);
            exitDeadline_.arm(1);
        };
        x11_->setDisplayLostAlarm(displayLost);
        x11_->setDisplayLostHandler([this, displayLost] {
            displayLost();
            exitStatus_ = 1;
            terminate();
        });
    }
}

DesktopLaunch::~DesktopLaunch() {
    if (signalWaiter_.joinable()) {
        // A waiter still in sigwait is handed one of its own signals, which
        // it takes as the end of its watch.
        signalWaiterDone_ = true;
        if (!signalWaiterReturned_) pthread_kill(signalWaiter_.native_handle(), SIGTERM);
        signalWaiter_.join();
    }
    // The delegate goes before the services it was given, and those before
    // the world.
    delegate_.reset();
    x11_.reset();
    simulated_.reset();
}

int DesktopLaunch::run() {
    if (startError_) return 1;
    runLoop().post(lifetime_, [this] {
        delegate_->applicationDidFinishLaunching();
        // A settings file that could not be used is said where the person
        // is, not only in the log: what was wrong and where it went.
        if (settingsFileStatus_ && x11_) ui().alerts().show("Dravel\u2019s Settings Could Not Be Read", *settingsFileStatus_);
    });
    signalWaiter_ = std::thread([this, owner = lifetime_.handle()] { waitForSignals(owner); });
    runLoop().run();
    return exitStatus_;
}

void DesktopLaunch::openMenuBarWindow() {
    if (terminating_ || !delegate_->applicationShouldHandleReopen()) return;
    if (auto* item = x11_ ? x11_->statusItem() : nullptr) item->showMenu();
}

void DesktopLaunch::toggleMenuBarWindow() {
    if (terminating_) return;
    if (auto* item = x11_ ? x11_->statusItem() : nullptr; item && item->showMenu()) return;
    openMenuBarWindow();
}

void DesktopLaunch::showMenuBarWindow() {
    const platform::ui::Window* menu = delegate_->menuBarScene().menuBarWindow();
    if (menu && menu->isVisible()) return;
    toggleMenuBarWindow();
}

void DesktopLaunch::terminate() {
    if (terminating_) return;
    terminating_ = true;
    delegate_->applicationWillTerminate();
    runLoop().stop();
}

void DesktopLaunch::waitForSignals(const platform::LifetimeHandle& owner) {
    int signal = 0;
    const bool received = sigwait(&signals_.set, &signal) == 0;
    if (received && !signalWaiterDone_) {
        exitDeadline_.arm(0);
        runLoop().post(owner, [this] { terminate(); });
    }
    signalWaiterReturned_ = true;
}

}  // namespace dravel
