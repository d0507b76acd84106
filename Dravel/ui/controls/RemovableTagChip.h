#pragma once

#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel::ui {

// One entry of a list, shown as a tinted outlined capsule with a trailing
// remove button; only the button reacts to clicks. The button is drawn at
// full strength while the pointer is over the chip and dimmed otherwise.
struct RemovableTagChip {
    static constexpr double hoveredButtonOpacity = 1.0;
    static constexpr double restingButtonOpacity = 0.6;
    static constexpr double hoverFadeSeconds = 0.15;

    std::string text;
    std::function<void()> onRemove;

    platform::ui::Node body() const;
};

}  // namespace dravel::ui
