#pragma once

#include "Dravel/base/ProgramArtwork.h"
#include "Platform/ui/Node.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class SuggestionSettingsModel;
class AcceptedWordCountModel;

// The accepted-word count as the menu bar shows it: absent below 1; the
// number itself up to 999; one rounded decimal with K or M below ten units;
// whole (truncated) units from ten on.
std::optional<std::string> abbreviatedCount(std::int64_t count);
// count / unit rounded half up to one decimal, then the suffix ("1.2K").
std::string abbreviatedWithOneDecimal(std::int64_t count, std::int64_t unit, std::string_view suffix);

// What the program shows in the panel's status area: its icon, a pause
// glyph while suggestions are off or paused, and the accepted-word count when
// the user asks for it. A secondary click offers the menu of the program
// (pause or enable suggestions, settings, quit), as a panel shows it.
struct MenuBarStatusLabelView {
    static constexpr const char* iconName = artwork::statusIcon;
    static constexpr const char* settingsTitle = "Settings\u2026";
    static constexpr const char* quitTitle = "Quit Dravel";

    AcceptedWordCountModel& suggestionCoordinator;
    SuggestionSettingsModel& suggestionSettings;
    // What the menu's Settings and Quit items do (an absent one is left out).
    std::function<void()> onOpenSettings = {};
    std::function<void()> onQuit = {};

    platform::ui::Node body() const;
};

}  // namespace dravel
