#include "Platform/sim/SimPower.h"

#include "Platform/sim/SimDesktop.h"

namespace dravel::sim {

std::optional<platform::PowerSourcesInfo> SimPower::copyPowerSourcesInfo() const {
    if (!infoAvailable) return std::nullopt;
    return platform::PowerSourcesInfo{providingType_};
}

std::optional<platform::Subscription> SimPower::createNotificationRunLoopSource(std::function<void()> handler) {
    if (!notificationSourceAvailable) return std::nullopt;
    return sourcesChanged_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

platform::Subscription SimPower::observePowerStateDidChange(std::function<void()> handler) {
    return powerState_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void SimPower::setProvidingPowerSource(std::optional<std::string> type) {
    providingType_ = std::move(type);
    sourcesChanged_.send(true);
}

void SimPower::setLowPowerMode(bool on) {
    lowPowerMode_ = on;
    powerState_.send(true);
}

bool SimPermissions::isProcessTrusted() const { return desktop_.trusted(); }

void SimPermissions::setAccessibility(bool granted) { desktop_.setTrusted(granted); }

bool SimPermissions::requestAccessibilityTrust() {
    if (!isProcessTrusted()) {
        ++accessibilityPrompts;
        if (promptsGrant) setAccessibility(true);
    }
    return isProcessTrusted();
}

bool SimPermissions::requestScreenCaptureAccess() {
    if (!screenRecording) {
        ++screenCapturePrompts;
        if (promptsGrant) screenRecording = true;
    }
    return screenRecording;
}

}  // namespace dravel::sim
