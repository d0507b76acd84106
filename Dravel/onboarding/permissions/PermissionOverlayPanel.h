#pragma once

#include "Dravel/overlay/NonActivatingPanel.h"

namespace dravel {

// The guidance card's panel: borderless and non-activating, never key or
// main, floating at the status level on every space, kept when this
// application deactivates.
class PermissionOverlayPanel final : public NonActivatingPanel {
public:
    static constexpr int windowLevel = platform::ui::WindowLevel::statusBar;  // 25
    // Joins all spaces, stationary, ignores cycle, full-screen auxiliary.
    static constexpr unsigned overlayCollectionBehavior = 337;
    // No window animations.
    static constexpr unsigned noAnimation = 2;

    PermissionOverlayPanel(platform::ui::UIRuntime& runtime, Rect contentRect);
    unsigned animationBehavior = noAnimation;
};

}  // namespace dravel
