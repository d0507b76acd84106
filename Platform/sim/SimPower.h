#pragma once

#include "Platform/permissions/PrivacyPermissions.h"
#include "Platform/power/Power.h"

namespace dravel::sim {

class SimDesktop;

// The power state of the simulated machine: the providing power source, Low
// Power Mode and the system's inline-prediction switch.
class SimPower final : public platform::PowerSources, public platform::InlinePredictionSetting {
public:
    std::optional<platform::PowerSourcesInfo> copyPowerSourcesInfo() const override;
    std::optional<platform::Subscription> createNotificationRunLoopSource(std::function<void()> handler) override;
    bool isLowPowerModeEnabled() const override { return lowPowerMode_; }
    platform::Subscription observePowerStateDidChange(std::function<void()> handler) override;
    bool isAutomaticInlinePredictionEnabled() const override { return inlinePrediction; }

    // Switches the providing source ("AC Power", "Battery Power"; none: no
    // source named) and sends the power-source notification.
    void setProvidingPowerSource(std::optional<std::string> type);
    // Sends the power-source notification without a change.
    void notifyPowerSourcesChanged() { sourcesChanged_.send(true); }
    // Sets Low Power Mode and sends the power-state notification (also when
    // unchanged).
    void setLowPowerMode(bool on);

    bool infoAvailable = true;
    bool notificationSourceAvailable = true;
    bool inlinePrediction = true;

private:
    std::optional<std::string> providingType_ = std::string(platform::kIOPMACPowerKey);
    bool lowPowerMode_ = false;
    platform::PassthroughSubject<bool> sourcesChanged_;
    platform::PassthroughSubject<bool> powerState_;
};

// The privacy switches of the simulated desktop: Accessibility trust is the
// desktop's, Screen Recording is kept here.
class SimPermissions final : public platform::PrivacyPermissions {
public:
    explicit SimPermissions(SimDesktop& desktop) : desktop_(desktop) {}
    bool isProcessTrusted() const override;
    bool preflightScreenCaptureAccess() const override { return screenRecording; }
    // The system's prompts: counted; they grant nothing unless told to (the
    // user allows in the prompt at once).
    bool requestAccessibilityTrust() override;
    bool requestScreenCaptureAccess() override;
    void setAccessibility(bool granted);
    bool screenRecording = false;
    bool promptsGrant = false;
    int accessibilityPrompts = 0;
    int screenCapturePrompts = 0;

private:
    SimDesktop& desktop_;
};

}  // namespace dravel::sim
