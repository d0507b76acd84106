#pragma once

#include "Platform/ui/Node.h"

#include <array>
#include <string>
#include <vector>

namespace dravel {

class SuggestionSettingsModel;

// The editor of the user's writing rules (at most ten short instructions),
// on the shared tag list editor. No screen of this build shows it.
struct CustomRulesEditor {
    static constexpr std::array<const char*, 12> builtInSuggestions{
        "Write concisely",        "Match my tone",           "Keep it casual",        "Keep it professional",
        "Avoid jargon",           "Never use em dashes",     "Avoid exclamation marks", "Don't use emoji",
        "Use British spelling",   "Use American spelling",   "Default to lowercase",  "Use the Oxford comma"};
    static constexpr std::size_t maximumRules = 10;

    SuggestionSettingsModel& suggestionSettings;
    bool showsTitleHeader = true;

    platform::ui::Node body() const;
    // The built-in rules not yet among `rules`, compared ignoring case.
    static std::vector<std::string> suggestions(const std::vector<std::string>& rules);
};

}  // namespace dravel
