#pragma once

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/services/PlatformServices.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"
#include "Platform/sim/SimPower.h"
#include "Platform/sim/SimDragAndDrop.h"
#include "Platform/sim/SimScreenCapture.h"
#include "Platform/sim/SimSystemSettings.h"

#include <cstdint>
#include <memory>

namespace dravel::platform {
class Keychain;
class CurlHTTPClient;
class HunspellSpellChecker;
class Cld2LanguageRecognizer;
class TesseractTextRecognizer;
class DrmFdinfoGPURegistry;
class PosixProcessLauncher;
class ProcessLaunching;
namespace ui {
class UIRuntime;
}
}  // namespace dravel::platform

namespace dravel::sim {

class SimTextViewHost;

// The simulated desktop with everything the application is given at launch:
// the clock and the main run loop, the desktop with its keyboard, pasteboard,
// input sources, power, permissions and screen capture, this program's UI
// runtime, a keychain, and the Linux HTTP client, spell checker, language
// recogniser and text recogniser (tesseract). The launcher runs it on the
// system clock with the Secret Service; tests and benches on a manual clock
// with an in-memory keychain.
//
// The parts are built in dependency order and destroyed in reverse: whatever
// holds the run loop (the UI runtime, HTTP) goes before it, the run loop
// before the clock. Whoever was handed `services()` (the application
// delegate) must be destroyed before the world.
class SimWorld {
public:
    enum class ClockKind { manual, system };
    enum class KeychainKind { inMemory, secretService };

    struct Options {
        ClockKind clock = ClockKind::manual;
        // Workers of the run loop's background executor.
        unsigned backgroundThreads = 2;
        // The primary display (1440 x 900 points at scale 2); without it the
        // desktop has no screen until the caller sets its screens.
        bool defaultScreen = true;
        // This process is trusted for Accessibility.
        bool accessibilityGranted = true;
        // Secret Service: without a session bus storing a secret fails
        // rather than falling back to anything kept in the clear.
        KeychainKind keychain = KeychainKind::inMemory;
    };

    SimWorld();
    explicit SimWorld(Options options);
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    platform::Clock& clock() { return *clock_; }
    // The manual clock; a world on the system clock has none (a caller's
    // fault: it stops the program).
    platform::ManualClock& manualClock();
    bool hasManualClock() const { return manualClock_ != nullptr; }
    platform::RunLoop& runLoop() { return *runLoop_; }

    SimDesktop& desktop() { return *desktop_; }
    SimPasteboard& pasteboard() { return *pasteboard_; }
    SimInputSources& inputSources() { return *inputSources_; }
    SimKeyboard& keyboard() { return *keyboard_; }
    SimPower& power() { return *power_; }
    SimPermissions& permissions() { return *permissions_; }
    SimScreenCapture& capture() { return *capture_; }
    // Drags between applications, and System Settings with its privacy
    // panes (its addresses open it when this program's UI opens them).
    SimDragAndDrop& dragAndDrop() { return *dragAndDrop_; }
    SimSystemSettings& systemSettings() { return *systemSettings_; }

    platform::ui::UIRuntime& ui() { return *ui_; }
    platform::Keychain& keychain() { return *keychain_; }
    platform::CurlHTTPClient& http() { return *http_; }
    platform::HunspellSpellChecker& spellChecker() { return *spellChecker_; }
    platform::Cld2LanguageRecognizer& languageRecognizer() { return *languageRecognizer_; }
    platform::TesseractTextRecognizer& textRecognizer() { return *textRecognizer_; }
    // Child processes, as the facility the program is given.
    platform::ProcessLaunching& processes();

    // Every facility, as the composition root takes them, for the process
    // with this identifier. From then on the program's own text views are
    // fields of its application on the desktop.
    platform::PlatformServices services(std::int32_t processIdentifier);

private:
    platform::ManualClock* manualClock_ = nullptr;
    std::unique_ptr<platform::Clock> clock_;
    std::unique_ptr<platform::RunLoop> runLoop_;
    std::unique_ptr<SimDesktop> desktop_;
    std::unique_ptr<SimPasteboard> pasteboard_;
    std::unique_ptr<SimInputSources> inputSources_;
    std::unique_ptr<SimKeyboard> keyboard_;
    std::unique_ptr<SimPower> power_;
    std::unique_ptr<SimPermissions> permissions_;
    std::unique_ptr<SimScreenCapture> capture_;
    std::unique_ptr<SimDragAndDrop> dragAndDrop_;
    std::unique_ptr<SimSystemSettings> systemSettings_;
    std::unique_ptr<platform::ui::UIRuntime> ui_;
    // This program's text views on the desktop, for the last process given.
    std::unique_ptr<SimTextViewHost> textViews_;
    std::unique_ptr<platform::Keychain> keychain_;
    std::unique_ptr<platform::CurlHTTPClient> http_;
    std::unique_ptr<platform::HunspellSpellChecker> spellChecker_;
    std::unique_ptr<platform::Cld2LanguageRecognizer> languageRecognizer_;
    std::unique_ptr<platform::TesseractTextRecognizer> textRecognizer_;
    // This process's real GPU clients, where the kernel reports them.
    std::unique_ptr<platform::DrmFdinfoGPURegistry> gpuRegistry_;
    // Child processes (the model downloads' aria2c).
    std::unique_ptr<platform::PosixProcessLauncher> processes_;
};

}  // namespace dravel::sim
