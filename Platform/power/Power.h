#pragma once

#include "Platform/runloop/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

inline constexpr std::string_view kIOPMACPowerKey = "AC Power";
inline constexpr std::string_view kIOPMBatteryPowerKey = "Battery Power";
inline constexpr std::string_view kIOPMUPSPowerKey = "UPS Power";

// A snapshot of the power-source information.
struct PowerSourcesInfo {
    // The type of the source that powers the machine now; absent when none
    // is named.
    std::optional<std::string> providingPowerSourceType;
};

class PowerSources {
public:
    virtual ~PowerSources() = default;
    // Absent when the information cannot be obtained.
    virtual std::optional<PowerSourcesInfo> copyPowerSourcesInfo() const = 0;
    // The power-source notification source: the handler runs on the main run
    // loop when the sources change. Absent when none could be created.
    virtual std::optional<Subscription> createNotificationRunLoopSource(std::function<void()> handler) = 0;

    // Low Power Mode of the process information and its power-state
    // notification (main thread).
    virtual bool isLowPowerModeEnabled() const = 0;
    virtual Subscription observePowerStateDidChange(std::function<void()> handler) = 0;
};

// The spell checker's switch for the system's automatic inline predictions.
class InlinePredictionSetting {
public:
    virtual ~InlinePredictionSetting() = default;
    virtual bool isAutomaticInlinePredictionEnabled() const = 0;
};

}  // namespace dravel::platform
