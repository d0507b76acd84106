#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"

#include "Platform/ui/Node.h"

#include <functional>

namespace dravel {

// A large, hoverable button for one category: icon tile, title, subtitle and
// a chevron that slides in while the pointer is over it.
struct SettingsQuickLinkCard {
    SettingsCategory category;
    std::function<void()> action;

    platform::ui::Node body() const;
};

}  // namespace dravel
