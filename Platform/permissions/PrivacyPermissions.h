#pragma once

namespace dravel::platform {

// How a person grants this process the Accessibility permission.
enum class AccessibilityTrustRoad {
    // In the system's privacy settings, which the program can open and guide
    // through but not change.
    systemSettings,
    // A desktop-wide accessibility switch that the program itself may turn
    // on, once the person has agreed (`requestAccessibilityTrust`).
    desktopSwitch,
};

// The two privacy permissions, read without prompting the user, and the two
// requests that let the system ask the user in its own way.
class PrivacyPermissions {
public:
    virtual ~PrivacyPermissions() = default;
    virtual bool isProcessTrusted() const = 0;               // Accessibility
    virtual bool preflightScreenCaptureAccess() const = 0;   // Screen Recording

    // The trusted-process check with the prompt option: shows the system's
    // prompt when the process is not trusted and returns at once, without
    // waiting for the user.
    virtual bool requestAccessibilityTrust() { return isProcessTrusted(); }
    // The screen-capture access request: shows the system's prompt when the
    // system allows one and returns at once.
    virtual bool requestScreenCaptureAccess() { return preflightScreenCaptureAccess(); }
    virtual AccessibilityTrustRoad accessibilityTrustRoad() const { return AccessibilityTrustRoad::systemSettings; }
};

}  // namespace dravel::platform
