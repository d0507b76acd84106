#include "Platform/sim/SimWorld.h"

#include "Platform/foundation/URL.h"

#include "Platform/keychain/InMemoryKeychain.h"
#include "Platform/linux/Cld2LanguageRecognizer.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/DrmFdinfoGPURegistry.h"
#include "Platform/linux/HunspellSpellChecker.h"
#include "Platform/linux/PosixProcessLauncher.h"
#include "Platform/linux/TesseractTextRecognizer.h"
#include "Platform/linux/SecretServiceKeychain.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimTextViewHost.h"
#include "Platform/ui/UIRuntime.h"

#include <cstdio>
#include <cstdlib>

namespace dravel::sim {

SimWorld::SimWorld() : SimWorld(Options{}) {}

SimWorld::SimWorld(Options options) {
    if (options.clock == ClockKind::manual) {
        auto manual = std::make_unique<platform::ManualClock>();
        manualClock_ = manual.get();
        clock_ = std::move(manual);
    } else {
        clock_ = std::make_unique<platform::SystemClock>();
    }
    // On a manual clock the run loop attaches itself, so advancing the clock
    // runs its timers.
    runLoop_ = std::make_unique<platform::RunLoop>(*clock_, options.backgroundThreads);

    desktop_ = std::make_unique<SimDesktop>(*clock_);
    // Its fields lay out their text in the faces the screen draws them in.
    desktop_->setLayout(std::make_unique<FontTextLayout>());
    if (options.defaultScreen) desktop_->useDefaultScreen();
    pasteboard_ = std::make_unique<SimPasteboard>();
    inputSources_ = std::make_unique<SimInputSources>();
    keyboard_ = std::make_unique<SimKeyboard>(*desktop_, pasteboard_.get(), inputSources_.get());
    power_ = std::make_unique<SimPower>();
    permissions_ = std::make_unique<SimPermissions>(*desktop_);
    permissions_->setAccessibility(options.accessibilityGranted);
    capture_ = std::make_unique<SimScreenCapture>(*desktop_);
    dragAndDrop_ = std::make_unique<SimDragAndDrop>(*desktop_);
    systemSettings_ = std::make_unique<SimSystemSettings>(*desktop_, *permissions_, *dragAndDrop_);

    // This program's own windows and panels lie on the primary display.
    ui_ = std::make_unique<platform::ui::UIRuntime>(*runLoop_);
    if (auto screens = desktop_->screenList().screens(); !screens.empty())
        ui_->windows().setScreenFrame(screens.front().frame);
    // Addresses this program opens reach the desktop's applications; its
    // views drag through the desktop's drag server.
    ui_->setOpenURLHandler([desktop = desktop_.get()](const std::string& url,
                                                       platform::ui::UIRuntime::OpenURLDone done) {
        // A file address opens the file or folder it names.
        if (auto parsed = platform::URL::parse(url, platform::URL::Characters::lenient);
            parsed && parsed->scheme() == "file") {
            const std::filesystem::path path = platform::URL::percentDecoded(parsed->path());
            if (desktop->openFile(path)) return done(std::nullopt);
            return done("It is not there any more. It is " + path.string() + ".");
        }
        // Only a web address that nothing took is the person's to hear
        // about; the desktop's own addresses (its settings' panes) are not.
        const bool web = url.starts_with("https://") || url.starts_with("http://");
        if (desktop->openURL(url) || !web) return done(std::nullopt);
        done("No web browser is set up on this desktop. Install one, then try again. The address is " + url + ".");
    });
    ui_->setDragAndDrop(dragAndDrop_.get());
    // The simulated Mac's menu bar shows the program's status item.
    ui_->statusAreaShown().set(true);

    if (options.keychain == KeychainKind::secretService)
        keychain_ = std::make_unique<platform::SecretServiceKeychain>();
    else
        keychain_ = std::make_unique<platform::InMemoryKeychain>();
    http_ = std::make_unique<platform::CurlHTTPClient>(runLoop_->background(), *clock_);
    gpuRegistry_ = std::make_unique<platform::DrmFdinfoGPURegistry>();
    processes_ = std::make_unique<platform::PosixProcessLauncher>(*clock_);
    spellChecker_ = std::make_unique<platform::HunspellSpellChecker>();
    languageRecognizer_ = std::make_unique<platform::Cld2LanguageRecognizer>();
    textRecognizer_ = std::make_unique<platform::TesseractTextRecognizer>();
}

SimWorld::~SimWorld() {
    // What holds the run loop or the desktop goes first, in reverse order of
    // building; spelled out so that a reordering of the members cannot
    // change it.
    textRecognizer_.reset();
    languageRecognizer_.reset();
    spellChecker_.reset();
    processes_.reset();
    http_.reset();
    keychain_.reset();
    ui_.reset();
    textViews_.reset();
    systemSettings_.reset();
    dragAndDrop_.reset();
    capture_.reset();
    permissions_.reset();
    power_.reset();
    keyboard_.reset();
    inputSources_.reset();
    pasteboard_.reset();
    desktop_.reset();
    runLoop_.reset();
    clock_.reset();
}

platform::ProcessLaunching& SimWorld::processes() { return *processes_; }

platform::ManualClock& SimWorld::manualClock() {
    if (!manualClock_) {
        std::fputs("SimWorld::manualClock(): this world runs on the system clock\n", stderr);
        std::abort();
    }
    return *manualClock_;
}

platform::PlatformServices SimWorld::services(std::int32_t processIdentifier) {
    if (!textViews_ || textViews_->processIdentifier() != processIdentifier) {
        auto host = std::make_unique<SimTextViewHost>(*desktop_, processIdentifier);
        ui_->setNativeTextViewHost(host.get());
        textViews_ = std::move(host);
    }
    return platform::PlatformServices{
        .accessibility = desktop_->accessibility(),
        .workspace = desktop_->workspace(),
        .screens = desktop_->screenList(),
        .events = *keyboard_,
        .pasteboard = *pasteboard_,
        .inputSources = *inputSources_,
        .power = *power_,
        .inlinePrediction = *power_,
        .permissions = *permissions_,
        .keychain = *keychain_,
        .http = *http_,
        .capture = *capture_,
        .spellChecker = *spellChecker_,
        .languageRecognizer = *languageRecognizer_,
        .textRecognizer = *textRecognizer_,
        .ui = *ui_,
        .processIdentifier = processIdentifier,
        .gpuRegistry = gpuRegistry_.get(),
        .processes = processes_.get(),
    };
}

}  // namespace dravel::sim
