#pragma once

#include <cstdint>

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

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
namespace ui {
class UIRuntime;
}
}  // namespace dravel::platform

namespace dravel {

class SuggestionGenerating;

// The desktop facilities the services talk to: the real ones on a Mac, the
// simulated desktop's here.
struct PlatformServices {
    platform::Accessibility& accessibility;
    platform::Workspace& workspace;
    platform::ScreenList& screens;
    platform::EventSystem& events;
    platform::Pasteboard& pasteboard;
    platform::InputSources& inputSources;
    platform::PowerSources& power;
    // The system's "show inline predictive text" switch.
    platform::InlinePredictionSetting& inlinePrediction;
    platform::PrivacyPermissions& permissions;
    platform::Keychain& keychain;
    platform::HTTPClient& http;
    platform::ScreenCapture& capture;
    // The windows and panels of this program.
    platform::ui::UIRuntime& ui;
    // This process, so its own windows are never taken for a host's.
    std::int32_t processIdentifier = 0;
};

// What the platform hands the application at start: the process's arguments
// and environment, the main run loop and its clock, the standard user
// defaults, the bundle's information and the login-item helper. `main()` makes
// the real ones; tests make their own.
struct AppContext {
    platform::ProcessInfo process;
    platform::BundleInfo bundle;
    platform::Clock& clock;
    platform::RunLoop& runLoop;
    platform::UserDefaults& standardDefaults;
    platform::LoginItemRegistering& loginItem;
    PlatformServices platform;
    // Tests and developer tools may answer suggestion requests in place of
    // the engine chain; it must outlive the application.
    SuggestionGenerating* suggestionEngineOverride = nullptr;
};

}  // namespace dravel
