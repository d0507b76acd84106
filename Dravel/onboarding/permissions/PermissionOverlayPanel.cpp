#include "Dravel/onboarding/permissions/PermissionOverlayPanel.h"

namespace dravel {

PermissionOverlayPanel::PermissionOverlayPanel(platform::ui::UIRuntime& runtime, Rect contentRect)
    : NonActivatingPanel(runtime, contentRect, platform::ui::WindowStyle::nonactivatingPanel) {
    isOpaque = false;
    hasShadow = true;
    collectionBehavior = overlayCollectionBehavior;
    setLevel(windowLevel);
}

}  // namespace dravel
