#pragma once

#include "Platform/ui/Node.h"

#include <optional>
#include <string>

namespace dravel {

// The leading part of a settings row: an optional symbol in a 20-point
// column, the title, and a description under it that wraps and is never cut.
struct SettingsRowLabel {
    std::string title;
    std::string description;
    std::optional<std::string> systemImage;

    platform::ui::Node body() const;
};

}  // namespace dravel
