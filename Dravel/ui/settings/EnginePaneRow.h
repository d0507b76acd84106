#pragma once

#include "Dravel/ui/settings/SettingsItem.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/Node.h"

namespace dravel {

// One row of the engine and model pane: the row label, its control on the
// trailing side, and the anchor of the item it stands for.
struct EnginePaneRow {
    SettingsItem item;
    SettingsRowLabel label;
    platform::ui::Node control;

    platform::ui::Node body() &&;
};

}  // namespace dravel
