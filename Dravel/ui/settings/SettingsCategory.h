#pragma once

#include "Platform/ui/Style.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace dravel {

// The panes of the settings window, in their fixed order. The raw value is
// the case name; it is what the window persists as the selected pane.
enum class SettingsCategory {
    home, general, appearance, emoji, writing, context, engineAndModel, shortcuts, apps, permissions, performance,
    about
};

inline constexpr std::array kAllSettingsCategories{
    SettingsCategory::home,       SettingsCategory::general,        SettingsCategory::appearance,
    SettingsCategory::emoji,      SettingsCategory::writing,        SettingsCategory::context,
    SettingsCategory::engineAndModel, SettingsCategory::shortcuts,  SettingsCategory::apps,
    SettingsCategory::permissions, SettingsCategory::performance,   SettingsCategory::about};

std::string_view rawValue(SettingsCategory category);
// The case whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<SettingsCategory> parseSettingsCategory(std::string_view raw);
// A persisted value read back: a raw value; the names of earlier versions'
// panes ("appleIntelligence" and "openSource" are Engine & Model, "advanced"
// is Context); anything else opens General.
SettingsCategory settingsCategoryFromStored(std::string_view stored);

std::string_view title(SettingsCategory category);
std::string_view subtitle(SettingsCategory category);
std::string_view systemImage(SettingsCategory category);
platform::ui::Color tint(SettingsCategory category);

// The sidebar's five groups, in order; every category in exactly one.
const std::vector<std::vector<SettingsCategory>>& settingsSidebarGroups();

}  // namespace dravel
