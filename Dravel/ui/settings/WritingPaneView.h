#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

namespace dravel {

// The Writing pane: the suggestion length (a preset or a custom range of
// words), what an accepted word brings along, how typos are treated, the
// spelling dictionaries, and the name and response languages the prompt
// carries. It reads the settings model on every refresh and changes it only
// through the model's operations; the custom-range rows and the corrections
// section follow the model wherever it is changed.
struct WritingPaneView {
    static constexpr const char* tokenBudgetNote =
        "Token budget scales by your selected language. Multiple languages or a language Dravel doesn't recognize "
        "use the English ratio.";
    static constexpr const char* profileNote =
        "Your name and languages are passed to the AI to help personalize your completions.";
    static constexpr const char* namePlaceholder = "What should Dravel call you?";
    static constexpr const char* customRangeOption = "Custom range\u2026";

    SettingsWindowServices& services;

    platform::ui::Node body() const;
};

}  // namespace dravel
