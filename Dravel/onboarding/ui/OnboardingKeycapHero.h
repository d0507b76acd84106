#pragma once

#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel {

// The keybind step's large key cap of the accept key, which presses itself
// down and springs back every few seconds (never when motion is reduced).
struct OnboardingKeycapHero {
    static constexpr const char* identifier = "onboarding.keycapHero";
    // The first press comes this long after the hero shows; the key stays
    // down for `pressMilliseconds`.
    static constexpr int restMilliseconds = 2300;
    static constexpr int pressMilliseconds = 160;

    std::string label;

    platform::ui::Node body() const;
};

// Shown while the system's own inline predictions are on: they are accepted
// with Tab too. Tells how to switch them off and opens the Keyboard settings.
struct InlinePredictionCallout {
    static constexpr const char* identifier = "onboarding.inlinePredictionCallout";
    static constexpr const char* buttonIdentifier = "onboarding.inlinePredictionCallout.open";

    std::function<void()> onOpenSettings;

    platform::ui::Node body() const;
};

}  // namespace dravel
