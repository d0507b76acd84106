#pragma once

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

#include "Platform/ui/Views.h"

namespace dravel {

// The permissions step of the welcome flow: a header, the permission cards
// and a privacy note. Leaving the step ends any guidance started from it.
class WelcomePermissionStepView {
public:
    static constexpr const char* title = "Two quick permissions";
    static constexpr const char* subtitle =
        "Dravel needs to read the field you're typing in and watch for the accept key.\n"
        "The optional one unlocks smarter, screen-aware suggestions.";
    static constexpr const char* privacyNote =
        "Apple Intelligence and Open Source run on your Mac. If you choose an endpoint, enabled text context is "
        "sent to that server.";

    WelcomePermissionStepView(PermissionManager& permissionManager,
                              PermissionGuidanceController& permissionGuidanceController);
    platform::ui::Node body() const;

private:
    PermissionManager& permissionManager_;
    PermissionGuidanceController& guidance_;
};

}  // namespace dravel
