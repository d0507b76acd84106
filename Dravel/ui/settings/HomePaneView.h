#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <set>

namespace dravel {

class SettingsNavigationModel;

// The first page of the settings window: logo, name and version, a search
// over every setting (at most 12 results; Return opens the best), the three
// status cards, quick links to the most used categories and the footer.
struct HomePaneView {
    static constexpr std::size_t maxResults = 12;
    static constexpr const char* searchFieldIdentifier = "settings.home.search";

    SettingsWindowServices& services;
    SettingsNavigationModel& navigation;
    std::set<SettingsCategory> attentionCategories;

    platform::ui::Node body() const;
};

}  // namespace dravel
