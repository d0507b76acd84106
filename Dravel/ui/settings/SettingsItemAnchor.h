#pragma once

#include "Dravel/ui/settings/SettingsItem.h"

#include "Platform/ui/Environment.h"
#include "Platform/ui/Node.h"

#include <optional>
#include <string>

namespace dravel {

// The environment key under which the settings window publishes its
// highlighted item (a `std::optional<SettingsItem>`; absent means none).
inline constexpr const char* settingsHighlightedItemKey = "settingsHighlightedItem";

// The highlighted item that a view's surroundings publish.
std::optional<SettingsItem> settingsHighlightedItem(const platform::ui::EnvironmentValues& environment);

// The accessibility identifiers of an anchored row and of its highlight.
std::string settingsItemRowIdentifier(SettingsItem item);
std::string settingsItemHighlightIdentifier(SettingsItem item);

// Marks a row of a pane with the item it stands for: the row takes the item
// as its identity (so a scroll can find it) and, while the item is the
// highlighted one, shows a soft accent-coloured rounded background 8 points
// wider on each side and 5 points taller above and below, fading in and out
// over 0.6 seconds. The row's own layout does not change.
platform::ui::Node settingsItemAnchor(platform::ui::Node row, SettingsItem item);

}  // namespace dravel
