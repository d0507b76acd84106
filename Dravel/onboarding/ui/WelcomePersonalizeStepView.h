#pragma once

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

class SuggestionSettingsModel;

// The personalize step: an optional name for completions to address the
// user by, and the languages they write in. Every edit goes straight to the
// settings model.
struct WelcomePersonalizeStepView {
    static constexpr const char* nameFieldIdentifier = "onboarding.personalize.name";

    SuggestionSettingsModel& suggestionSettings;

    platform::ui::Node body() const;
    // The heading of each card: an accent symbol and the title.
    static platform::ui::Node sectionLabel(const std::string& systemImage, const std::string& title);
};

}  // namespace dravel
