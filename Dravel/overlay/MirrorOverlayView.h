#pragma once

// The popup card's views: the card with the suggestion on one line, its
// emphasised next word and the accept-key keycap; the keycap itself; and the
// dark rounded chrome every popup card shares.

#include <optional>
#include <string>

#include "Dravel/overlay/MirrorOverlayLayout.h"
#include "Platform/ui/Views.h"

namespace dravel {

struct PopupHUDChrome {
    static platform::ui::Paint backgroundGradient();
    static platform::ui::Color hairline();
    static platform::ui::Color selectionFill();
    static platform::ui::Color primaryText();
    static platform::ui::Color secondaryText();
    // Applies the chrome to content: gradient fill behind, a 0.5 pt hairline
    // inside the edge, clipped, dark appearance forced inside.
    static platform::ui::Node apply(platform::ui::Node content, double cornerRadius);
};

platform::ui::Node GhostKeycap(std::string label, bool isDark);

struct MirrorOverlayViewModel {
    MirrorOverlayLayout layout;
    std::optional<platform::ui::Color> customColor;
    std::optional<std::string> keycapLabel;
    double opacity = 1;
    bool isCorrection = false;
};

platform::ui::Node MirrorOverlayView(const MirrorOverlayViewModel& model);

}  // namespace dravel
