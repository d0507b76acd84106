#pragma once

namespace dravel::platform {

// The two privacy permissions, read without prompting the user.
class PrivacyPermissions {
public:
    virtual ~PrivacyPermissions() = default;
    virtual bool isProcessTrusted() const = 0;               // Accessibility
    virtual bool preflightScreenCaptureAccess() const = 0;   // Screen Recording
};

}  // namespace dravel::platform
