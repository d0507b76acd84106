#include "Launch/SimulatedDesktopLaunch.h"

#include "Platform/linux/JsonFileDefaults.h"
#include "Platform/linux/XdgAutostartLoginItem.h"
#include "Platform/defaults/InMemoryDefaults.h"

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

fs::path ownExecutable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

}  // namespace

SimulatedDesktopLaunch::SignalMask::SignalMask(bool hangup) {
    // Termination signals are taken by one thread with sigwait, so every
    // other thread (the run loop's workers included) must have them blocked:
    // they are blocked here, before any thread starts.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (hangup) sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SimulatedDesktopLaunch::SimulatedDesktopLaunch(int argc, const char* const* argv, const char* const* envp,
                                               Options options)
    : signals_(options.hangupTerminates),
      process_(platform::ProcessInfo::fromMain(argc, argv, envp)),
      // The desktop the services follow: here the simulated one, with its
      // primary display and the Accessibility permission granted, on the
      // system's clock. Secrets go to the Secret Service; without one,
      // storing them fails rather than falling back to a file.
      world_(sim::SimWorld::Options{.clock = sim::SimWorld::ClockKind::system,
                                    .keychain = sim::SimWorld::KeychainKind::secretService}),
      folders_(process_),
      bundle_(platform::BundleInfo::main()) {
    // Without a home folder the settings live in memory for this run only.
    if (auto support = folders_.applicationSupport()) {
        auto fileDefaults = std::make_unique<platform::JsonFileDefaults>(
            platform::JsonFileDefaults::pathForDomain(*support / bundle_.name, bundle_.bundleIdentifier));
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

    delegate_ = std::make_unique<AppDelegate>(AppContext{process_, bundle_, world_.clock(), world_.runLoop(),
                                                         *defaults_, *loginItem_,
                                                         world_.services(platform::ProcessInfo::processIdentifier())});
    // Quit from the menu bar ends the run loop after the current event.
    delegate_->requestTermination = [this] { world_.runLoop().post(lifetime_, [this] { terminate(); }); };
}

SimulatedDesktopLaunch::~SimulatedDesktopLaunch() {
    if (signalWaiter_.joinable()) {
        // A waiter still in sigwait is handed one of its own signals, which
        // it takes as the end of its watch.
        signalWaiterDone_ = true;
        if (!signalWaiterReturned_) pthread_kill(signalWaiter_.native_handle(), SIGTERM);
        signalWaiter_.join();
    }
    // The delegate goes before the services it was given.
    delegate_.reset();
}

int SimulatedDesktopLaunch::run() {
    world_.runLoop().post(lifetime_, [this] { delegate_->applicationDidFinishLaunching(); });
    signalWaiter_ = std::thread([this, owner = lifetime_.handle()] { waitForSignals(owner); });
    world_.runLoop().run();
    return 0;
}

void SimulatedDesktopLaunch::terminate() {
    if (terminating_) return;
    terminating_ = true;
    delegate_->applicationWillTerminate();
    world_.runLoop().stop();
}

void SimulatedDesktopLaunch::waitForSignals(const platform::LifetimeHandle& owner) {
    int signal = 0;
    const bool received = sigwait(&signals_.set, &signal) == 0;
    if (received && !signalWaiterDone_) world_.runLoop().post(owner, [this] { terminate(); });
    signalWaiterReturned_ = true;
}

}  // namespace dravel
