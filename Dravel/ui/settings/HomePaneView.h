#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <set>

namespace dravel {

class SettingsNavigationModel;

// The first page of the settings window: logo (which grows in as it fades in
// each time the pane is shown), name and version, a search over every setting
// (at most 12 results; Return opens the best), the three status cards, quick
// links to the most used categories, the feature showcase and the footer
// with the project's links.
struct HomePaneView {
    static constexpr std::size_t maxResults = 12;
    static constexpr const char* searchFieldIdentifier = "settings.home.search";
    static constexpr const char* logoIdentifier = "settings.home.logo";
    static constexpr const char* contributeIdentifier = "settings.home.contribute";
    static constexpr const char* repositoryAddress = "https://github.com/dravel-app/dravel";
    static constexpr const char* issuesAddress = "https://github.com/dravel-app/dravel/issues";
    static constexpr const char* contributorGuideAddress = "https://github.com/dravel-app/dravel/wiki";

    SettingsWindowServices& services;
    SettingsNavigationModel& navigation;
    std::set<SettingsCategory> attentionCategories;

    platform::ui::Node body() const;
};

}  // namespace dravel
