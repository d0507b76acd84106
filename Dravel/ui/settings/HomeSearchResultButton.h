#pragma once

#include "Dravel/ui/settings/SettingsItem.h"

#include "Platform/ui/Node.h"

#include <functional>

namespace dravel {

// One pressable row of the home pane's search results: the item's full
// search row, faintly shaded while the pointer rests on it.
struct HomeSearchResultButton {
    SettingsItem item;
    std::function<void()> action;

    platform::ui::Node body() const;
};

}  // namespace dravel
