#pragma once

#include "Dravel/app/menubar/MenuBarServices.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/runloop/Clock.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {
class UserDefaults;
namespace ui {
class Window;
}
}  // namespace dravel::platform

namespace dravel {

class SuggestionSettingsModel;
class AppUpdateManager;

// The quick control surface under the status item: name and version, the
// on/off and pause group, the context switches, the engine, model and length
// pickers, missing permissions, the inline-prediction reminder, and Settings,
// the manual update check and Quit; where the desktop shows no status item,
// how to open it again. It keeps no data of its own beyond its dismisser
// and reminder; every change goes straight to a service.
struct MenuBarView {
    static constexpr double width = 340;
    // Why no update check is offered while the updater is not running.
    static constexpr std::string_view updatesUnavailableHelp =
        "Updates are unavailable: this build has no update feed configured.";
    // What the window says where the desktop shows no status item: how to
    // open it again.
    static constexpr std::string_view noStatusAreaText =
        "Your desktop has no status area for Dravel's icon: start Dravel again from the application menu to open "
        "this menu.";

    PermissionStatusModel& permissionManager;
    RuntimeStatusModel& runtimeModel;
    ModelFilesModel& modelDownloadManager;
    PermissionGuidance& permissionGuidanceController;
    SuggestionSettingsModel& suggestionSettings;
    FoundationModelAvailabilityModel& foundationModelAvailabilityService;
    PowerSourceModel& powerSourceMonitor;
    AppUpdateManager& appUpdateManager;
    // What the reminder reads: the system's inline-prediction setting, the
    // user defaults it keeps its dates in and the clock.
    SystemInlinePredictionStatus& inlinePredictionMonitor;
    platform::UserDefaults& userDefaults;
    const platform::Clock& clock;
    const platform::BundleInfo& bundle;
    // The source-code page behind the "GitHub" link; the link is left out
    // when it does not parse.
    std::string sourceCodePageAddress;
    std::function<void()> onOpenSettings;
    std::function<void()> onReportFeedback;
    std::function<void()> onQuit;
    // The operating system's version, which decides how the window's
    // background is drawn.
    platform::OperatingSystemVersion operatingSystemVersion{};

    platform::ui::Node body() const;

    // The window's background by system version: from 26 on the content
    // draws its own rounded card in a transparent window; from 15 the
    // content's container takes the window background; before that the
    // framework's default window background stays.
    enum class Background { roundedCard, windowContainer, frameworkDefault };
    static Background background(const platform::OperatingSystemVersion& version);
    // The hosting window of the rounded card: not opaque, a clear background
    // and a shadow; the content view's and frame view's layers clear, with
    // no border, no shadow of their own and no clipping; then the shadow is
    // recomputed for the new shape.
    static void configureTransparentHostWindow(platform::ui::Window& window);

    // The custom length item's text for the stored low and high counts.
    static std::string customLengthTitle(std::int64_t low, std::int64_t high);
};

}  // namespace dravel
