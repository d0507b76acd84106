#pragma once

#include "Dravel/input/PermissionManager.h"

#include "Platform/foundation/Geometry.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel {

// One permission of the Permissions pane: its label and description, a
// green "Granted" or orange "Needs Access" status and, while missing, a
// "Grant Access" button that hands the permission and the button's last
// known frame on screen (the zero rectangle before it is known) to
// `requestPermission`.
struct SettingsPermissionRow {
    DravelPermissionKind permission = DravelPermissionKind::accessibility;
    std::string description;
    bool granted = false;
    std::function<void(DravelPermissionKind, platform::Rect)> requestPermission;

    platform::ui::Node body() const;

    static std::string title(DravelPermissionKind permission);
    static std::string systemImage(DravelPermissionKind permission);
};

}  // namespace dravel
