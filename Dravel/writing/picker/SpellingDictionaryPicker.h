#pragma once

#include "Platform/ui/Node.h"

namespace dravel {

class SuggestionSettingsModel;

// The choice of spelling dictionaries: an explanation, one checkbox per
// dictionary language labelled in that language (in the languages' fixed
// order), each switching the language in the settings model, and a note on
// how the indexes load. All languages may be off.
struct SpellingDictionaryPicker {
    static constexpr const char* explanation =
        "Choose which bundled dictionaries Dravel may use for frequency-ranked corrections. With several enabled, "
        "Dravel selects one from the surrounding text.";
    static constexpr const char* footnote =
        "Indexes load on demand and Dravel keeps at most two in memory. If no bundled dictionary matches, macOS "
        "supplies the correction.";

    SuggestionSettingsModel& suggestionSettings;

    platform::ui::Node body() const;
};

}  // namespace dravel
