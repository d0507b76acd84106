#pragma once

#include "Dravel/onboarding/MacroDemoExamples.h"
#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <vector>

namespace dravel {

// Four small animated cards (autocomplete, autocorrect, inline emoji, inline
// macros) that replay scripted scenes: continuously with `autoplay`, else
// while the pointer rests on them; still frames when motion is reduced.
// Decorative: it reads no settings and is hidden from accessibility.
struct OnboardingFeatureShowcase {
    bool autoplay = false;
    bool showsMacroReference = false;
    std::function<std::vector<MacroDemoExample>()> makeMacroExamples;
    std::function<std::vector<MacroReferenceSheet::MacroGroup>()> macroReferenceGroups;

    static constexpr const char* identifier = "onboarding.showcase";

    platform::ui::Node body() const;
};

}  // namespace dravel
