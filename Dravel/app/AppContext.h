#pragma once

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/services/PlatformServices.h"

namespace dravel {

class SuggestionGenerating;

using platform::PlatformServices;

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
    // the engine router (the typing history still answers first when it
    // can); it must outlive the application.
    SuggestionGenerating* suggestionEngineOverride = nullptr;
};

}  // namespace dravel
