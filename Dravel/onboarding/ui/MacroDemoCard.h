#pragma once

#include "Dravel/onboarding/MacroDemoExamples.h"
#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <vector>

namespace dravel {

// The showcase's inline-macro card: one real macro at a time ("/input → result"),
// cross-fading to the next every 1.4 s while it animates, with an optional
// "All macros" button that opens the reference sheet.
struct MacroDemoCard {
    bool animating = false;
    bool showsReferenceButton = false;
    // Computed once, when the card first comes on screen.
    std::function<std::vector<MacroDemoExample>()> makeExamples;
    // The reference sheet's groups, computed when the sheet opens.
    std::function<std::vector<MacroReferenceSheet::MacroGroup>()> referenceGroups;

    static constexpr const char* referenceButtonIdentifier = "onboarding.demo.macros.reference";
    static constexpr const char* inputIdentifier = "onboarding.demo.macros.input";
    static constexpr const char* resultIdentifier = "onboarding.demo.macros.result";

    platform::ui::Node body() const;
};

}  // namespace dravel
