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
};

}  // namespace dravel::ui
