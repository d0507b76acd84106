#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The About pane: the program's name, tagline and version with "Check for
// Updates", the support note and donation link, the project's pages and
// the acknowledgements sheet, and how to uninstall. "Check for Updates" is
// disabled, with the reason as its help, while the updater is not running.
struct AboutPaneView {
    static constexpr std::string_view repositoryAddress = "https://github.com/dravel-app/dravel";
    static constexpr std::string_view wikiAddress = "https://github.com/dravel-app/dravel/wiki";
    static constexpr std::string_view donationAddress = "https://github.com/sponsors/dravel-app";
    static constexpr const char* tagline = "Local macOS AI Autocomplete";

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // "Version 1.4", "Version 1.4 (212)", "Build 212" or "Unknown version".
    static std::string versionText(const std::optional<std::string>& version, const std::optional<std::string>& build);
};

}  // namespace dravel
