#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace dravel {

class SettingsNavigationModel;

// The left column of the settings window: name and version, a search field,
// the categories in five groups with attention dots (or, while a search is
// active, every matching settings item), and a Quit button. It owns only its
// search text.
struct SettingsSidebarView {
    static constexpr const char* searchFieldIdentifier = "settings.sidebar.search";
    // The band behind the selected category's row.
    static constexpr const char* selectionIdentifier = "settings.sidebar.selection";

    SettingsNavigationModel& navigation;
    std::set<SettingsCategory> attentionCategories;
    std::function<void()> onQuit;
    // "v" and the short version, when the bundle has one.
    std::optional<std::string> versionLabel;

    platform::ui::Node body() const;
};

}  // namespace dravel
