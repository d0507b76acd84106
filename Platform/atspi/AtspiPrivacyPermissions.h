#pragma once

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/permissions/PrivacyPermissions.h"

namespace dravel::platform {

// The privacy permissions on an X11 desktop. The process is trusted for the
// Accessibility API while the desktop's accessibility switch is on: without
// it, applications of several toolkits publish no accessibility tree.
// Requesting trust turns the switch on; it is only called once the user has
// agreed to it (the guidance asks first). X11 lets every client read the
// screen, so screen capture needs no permission.
class AtspiPrivacyPermissions final : public PrivacyPermissions {
public:
    bool isProcessTrusted() const override { return switch_.isEnabled().value_or(false); }
    bool preflightScreenCaptureAccess() const override { return true; }
    bool requestAccessibilityTrust() override;
    AccessibilityTrustRoad accessibilityTrustRoad() const override { return AccessibilityTrustRoad::desktopSwitch; }

private:
    AccessibilitySwitch switch_;
};

}  // namespace dravel::platform
