#pragma once

#include "Platform/ui/Node.h"

namespace dravel {

class SuggestionSettingsModel;

// What one press of the accept-word key takes: a menu picker of "Word" and
// "Phrase" beside its row label, bound to the settings model's acceptance
// granularity.
struct AcceptanceModePickerView {
    static constexpr const char* pickerIdentifier = "settings.shortcuts.acceptance-mode";

    SuggestionSettingsModel& suggestionSettings;

    platform::ui::Node body() const;
};

}  // namespace dravel
