#pragma once

#include "Dravel/onboarding/DemoTypingTimeline.h"

#include "Platform/ui/Node.h"

#include <array>
#include <string_view>

namespace dravel {

// The welcome step's animated picture: a card whose field types a sentence,
// offers a grey continuation with a "Tab" keycap, accepts it (the caret moves
// past it) and clears for the next sentence. No engine is behind it; it is hidden from
// accessibility and shows a still, complete sentence when motion is reduced.
struct WelcomeHeroDemo {
    struct Example {
        std::string_view base;
        std::string_view ghost;
    };
    static constexpr std::array<Example, 3> examples{{{"Thanks for the", " quick reply!"},
                                                     {"Let's meet", " tomorrow at 10."},
                                                     {"Here's the", " final draft."}}};
    static constexpr DemoTypingTimeline timeline{0, 450, 52, 280, 0.18, 1500, 0.22, 1100, 0.3, 500};
    // The caret is shown and hidden for this long in turn.
    static constexpr int caretBlinkMilliseconds = 520;

    static constexpr const char* typedIdentifier = "onboarding.hero.typed";
    static constexpr const char* ghostIdentifier = "onboarding.hero.ghost";
    static constexpr const char* caretIdentifier = "onboarding.hero.caret";
    static constexpr const char* keycapIdentifier = "onboarding.hero.keycap";

    platform::ui::Node body() const;
};

}  // namespace dravel
