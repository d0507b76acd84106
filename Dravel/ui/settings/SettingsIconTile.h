#pragma once

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

// A system symbol in white on a rounded square filled with a top-to-bottom
// gradient of the tint; hidden from accessibility.
struct SettingsIconTile {
    std::string systemImage;
    platform::ui::Color tint;
    double size = 20;

    double symbolSize() const { return 0.52 * size; }
    double cornerRadius() const { return 0.24 * size; }
    platform::ui::Node body() const;
};

}  // namespace dravel
