#pragma once

#include "Dravel/ui/controls/TagListEditor.h"
#include "Platform/ui/Node.h"

#include <string>
#include <vector>

namespace dravel {

class SuggestionSettingsModel;

// The response-language editor of the writing settings: the shared tag list
// editor filled with the current languages, the catalogue's proposals, the
// limit and the texts, routing additions, removals and resets to the
// settings model.
struct LanguageTagsEditor {
    static constexpr const char* title = "Languages";
    static constexpr const char* placeholder = "Add a language, e.g. German";
    static constexpr const char* atCapPlaceholder = "Language limit reached";
    static constexpr const char* footnote =
        "Language support depends on your selected model. Apple Intelligence covers a fixed set of languages, and "
        "local models vary, so some languages may not work.";
    static constexpr const char* defaultLanguage = "English";

    SuggestionSettingsModel& suggestionSettings;
    bool showsTitleHeader = true;

    platform::ui::Node body() const;

    // The editor for a given list of languages, acting on `settings`.
    static ui::TagListEditor makeEditor(const std::vector<std::string>& languages, SuggestionSettingsModel& settings,
                                        bool showsTitleHeader);
};

}  // namespace dravel
