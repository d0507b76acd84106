#pragma once

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

#include "Platform/ui/Views.h"

#include <functional>

namespace dravel {

// The content of the reminder window shown at a later launch while a
// required permission is missing: a warning header, the permission cards in
// reminder emphasis and one button whose title says whether the user is
// done. The button only calls `onDismiss`.
class PermissionReminderView {
public:
    static constexpr double width = 540;
    static constexpr const char* title = "Permissions needed";
    static constexpr const char* subtitle =
        "Dravel needs these permissions to work.\nGrant them in System Settings, then come back here.";
    // Where Dravel turns on the desktop's accessibility switch itself.
    static constexpr const char* desktopSwitchSubtitle =
        "Dravel needs these permissions to work.\nAllow them here; Dravel asks before it changes anything.";
    static constexpr const char* doneTitle = "Done";
    static constexpr const char* laterTitle = "I'll do this later";
    static constexpr const char* buttonIdentifier = "permission.reminder.button";

    PermissionReminderView(PermissionManager& permissionManager,
                           PermissionGuidanceController& permissionGuidanceController, std::function<void()> onDismiss);
    platform::ui::Node body() const;

private:
    PermissionManager& permissionManager_;
    PermissionGuidanceController& guidance_;
    std::function<void()> onDismiss_;
};

}  // namespace dravel
