#include "Dravel/app/launch/SimulatedDesktopLaunch.h"

#include "Platform/linux/JsonFileDefaults.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/SecretServiceKeychain.h"
#include "Platform/linux/HunspellSpellChecker.h"
#include "Platform/linux/Cld2LanguageRecognizer.h"
#include "Platform/linux/XdgAutostartLoginItem.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"
#include "Platform/sim/SimPower.h"
#include "Platform/sim/SimScreenCapture.h"
#include "Platform/ui/UIRuntime.h"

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
      runLoop_(clock_),
      folders_(process_),
      bundle_(platform::BundleInfo::main()) {
    // Without a home folder the settings live in memory for this run only.
    if (auto support = folders_.applicationSupport()) {
        defaults_ = std::make_unique<platform::JsonFileDefaults>(
            platform::JsonFileDefaults::pathForDomain(*support / bundle_.name, bundle_.bundleIdentifier));
    } else {
        defaults_ = std::make_unique<platform::InMemoryDefaults>();
    }

    loginItem_ = std::make_unique<platform::XdgAutostartLoginItem>(
        autostartFolder(process_), options.loginItemExecutable.value_or(ownExecutable()), bundle_.name,
        process_.environment(platform::XdgAutostartLoginItem::launchMarkerVariable) ==
            std::optional<std::string>("1"));

    // The desktop the services follow: here the simulated one, with its
    // primary display and the Accessibility permission granted.
    desktop_ = std::make_unique<sim::SimDesktop>(clock_);
    desktop_->useDefaultScreen();
    pasteboard_ = std::make_unique<sim::SimPasteboard>();
    inputSources_ = std::make_unique<sim::SimInputSources>();
    keyboard_ = std::make_unique<sim::SimKeyboard>(*desktop_, pasteboard_.get(), inputSources_.get());
    power_ = std::make_unique<sim::SimPower>();
    permissions_ = std::make_unique<sim::SimPermissions>(*desktop_);
    permissions_->setAccessibility(true);
    capture_ = std::make_unique<sim::SimScreenCapture>(*desktop_);
    // This program's own windows and panels, composed over the desktop.
    ui_ = std::make_unique<platform::ui::UIRuntime>(runLoop_);
    if (auto screens = desktop_->screenList().screens(); !screens.empty())
        ui_->windows().setScreenFrame(screens.front().frame);

    // Secrets go to the Secret Service; without one, storing them fails
    // rather than falling back to a file.
    keychain_ = std::make_unique<platform::SecretServiceKeychain>();
    http_ = std::make_unique<platform::CurlHTTPClient>(runLoop_.background(), clock_);
    spellChecker_ = std::make_unique<platform::HunspellSpellChecker>();
    languageRecognizer_ = std::make_unique<platform::Cld2LanguageRecognizer>();

    delegate_ = std::make_unique<AppDelegate>(AppContext{
        process_, bundle_, clock_, runLoop_, *defaults_, *loginItem_,
        PlatformServices{desktop_->accessibility(), desktop_->workspace(), desktop_->screenList(), *keyboard_,
                         *pasteboard_, *inputSources_, *power_, *power_, *permissions_, *keychain_, *http_, *capture_,
                         *spellChecker_, *languageRecognizer_, *ui_, platform::ProcessInfo::processIdentifier()}});
    // Quit from the menu bar ends the run loop after the current event.
    delegate_->requestTermination = [this] { runLoop_.post([this] { terminate(); }); };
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
    ui_.reset();
}

int SimulatedDesktopLaunch::run() {
    runLoop_.post([this] { delegate_->applicationDidFinishLaunching(); });
    signalWaiter_ = std::thread([this] { waitForSignals(); });
    runLoop_.run();
    return 0;
}

void SimulatedDesktopLaunch::terminate() {
    if (terminating_) return;
    terminating_ = true;
    delegate_->applicationWillTerminate();
    runLoop_.stop();
}

void SimulatedDesktopLaunch::waitForSignals() {
    int signal = 0;
    const bool received = sigwait(&signals_.set, &signal) == 0;
    if (received && !signalWaiterDone_) runLoop_.post([this] { terminate(); });
    signalWaiterReturned_ = true;
}

}  // namespace dravel
