#pragma once

#include <cstdint>

// Every facility of the platform, handed to the application's composition
// root at launch: on a Mac the system's own, here the simulated desktop's and
// the Linux implementations (SimWorld assembles them).

namespace dravel::platform {

class Accessibility;
class Workspace;
class ScreenList;
class EventSystem;
class Pasteboard;
class InputSources;
class PowerSources;
class InlinePredictionSetting;
class PrivacyPermissions;
class Keychain;
class HTTPClient;
class ScreenCapture;
class SpellChecker;
class LanguageRecognizing;
class TextRecognizer;
class GPURegistry;
class ProcessLaunching;
namespace ui {
class UIRuntime;
class OpenPanel;
}

struct PlatformServices {
    Accessibility& accessibility;
    Workspace& workspace;
    ScreenList& screens;
    EventSystem& events;
    Pasteboard& pasteboard;
    InputSources& inputSources;
    PowerSources& power;
    // The system's "show inline predictive text" switch.
    InlinePredictionSetting& inlinePrediction;
    PrivacyPermissions& permissions;
    Keychain& keychain;
    HTTPClient& http;
    ScreenCapture& capture;
    SpellChecker& spellChecker;
    LanguageRecognizing& languageRecognizer;
    // Text recognition in images (screen context).
    TextRecognizer& textRecognizer;
    // The windows and panels of this program.
    ui::UIRuntime& ui;
    // This process, so its own windows are never taken for a host's.
    std::int32_t processIdentifier = 0;
    // The GPU registry the performance figures read; none: no GPU readings.
    GPURegistry* gpuRegistry = nullptr;
    // Child processes; without them downloads use the HTTP client alone.
    ProcessLaunching* processes = nullptr;
    // The open panel; without one the composition root keeps its own.
    ui::OpenPanel* openPanel = nullptr;

    // These facilities with the network, child processes and open panel
    // replaced: how a scenario leads the program's downloads and tools to
    // loopback stand-ins.
    PlatformServices replacing(HTTPClient& otherHTTP, ProcessLaunching* otherProcesses,
                               ui::OpenPanel* otherOpenPanel) const {
        return PlatformServices{
            .accessibility = accessibility,
            .workspace = workspace,
            .screens = screens,
            .events = events,
            .pasteboard = pasteboard,
            .inputSources = inputSources,
            .power = power,
            .inlinePrediction = inlinePrediction,
            .permissions = permissions,
            .keychain = keychain,
            .http = otherHTTP,
            .capture = capture,
            .spellChecker = spellChecker,
            .languageRecognizer = languageRecognizer,
            .textRecognizer = textRecognizer,
            .ui = ui,
            .processIdentifier = processIdentifier,
            .gpuRegistry = gpuRegistry,
            .processes = otherProcesses,
            .openPanel = otherOpenPanel,
        };
    }
};

}  // namespace dravel::platform
