#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"
#include "Platform/workspace/Workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// A running application the Apps pane offers to disable with one click.
struct RunningAppSuggestion {
    std::string bundleIdentifier;
    std::string displayName;
    platform::ApplicationIcon icon;
    friend bool operator==(const RunningAppSuggestion&, const RunningAppSuggestion&) = default;
};

// The Apps pane: per-app accept keys, the applications in which Dravel
// never autocompletes, suggestions in integrated terminals, and the
// regular applications running now, offered for the disabled list. The
// running applications are read each time the pane comes on screen.
struct AppsPaneView {
    static constexpr std::size_t maximumSuggestions = 8;

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // The regular running applications other than the program itself, one
    // per bundle identifier (the first wins), by name (stable, case
    // insensitive), at most eight.
    static std::vector<RunningAppSuggestion> loadRunningAppSuggestions(
        const platform::Workspace& workspace, const std::optional<std::string>& ownBundleIdentifier);
};

}  // namespace dravel
