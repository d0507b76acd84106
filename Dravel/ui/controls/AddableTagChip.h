#pragma once

#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel::ui {

// A proposed entry: one plain button with a leading plus sign and a dashed
// capsule outline; pressing it calls `onAdd`.
struct AddableTagChip {
    std::string text;
    std::function<void()> onAdd;

    platform::ui::Node body() const;

    // The outline: a 1 pt line of 3 pt dashes with 3 pt gaps.
    static platform::ui::StrokeStyle outlineStyle();
};

}  // namespace dravel::ui
