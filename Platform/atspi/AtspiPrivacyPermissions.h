#pragma once

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/permissions/PrivacyPermissions.h"

namespace dravel::platform {

// The privacy permissions on an X11 desktop. The process is trusted for the
// Accessibility API while the desktop's accessibility switch is on: without
// it, applications of several toolkits publish no accessibility tree.
// Requesting trust turns the switch on; it is only called when the user has
// asked for it (the onboarding's and the guidance's grant buttons). X11 lets
// every client read the screen, so screen capture needs no permission.
class AtspiPrivacyPermissions final : public PrivacyPermissions {
public:
    bool isProcessTrusted() const override { return switch_.isEnabled().value_or(false); }
    bool preflightScreenCaptureAccess() const override { return true; }
    bool requestAccessibilityTrust() override;

private:
    AccessibilitySwitch switch_;
};

}  // namespace dravel::platform
