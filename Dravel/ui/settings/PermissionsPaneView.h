#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

namespace dravel {

// The Permissions pane: whether Accessibility (required) and Screen
// Recording (optional) are granted, what each is for, and a "Grant Access"
// button that starts the grant flow for a missing one from the button's
// place on screen. A warning callout shows while a required permission is
// missing. The pane refreshes the permission manager when it appears; the
// manager refreshes itself whenever the application becomes active again.
struct PermissionsPaneView {
    static constexpr const char* missingCallout =
        "Dravel needs more access to run. Grant the permissions below to enable autocomplete.";

    SettingsWindowServices& services;

    platform::ui::Node body() const;
};

}  // namespace dravel
