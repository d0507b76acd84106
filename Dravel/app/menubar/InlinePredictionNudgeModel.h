#pragma once

#include "Dravel/app/menubar/MenuBarServices.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Published.h"

#include <string_view>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// The menu-bar window's reminder to turn off the system's own inline
// predictions: visible once the system's predictions are on, the reminder
// was never dismissed, and Dravel has been in use for a week.
class InlinePredictionNudgeModel {
public:
    static constexpr std::string_view dismissedKey = "dravelInlinePredictionNudgeDismissed";
    static constexpr std::string_view startDateKey = "dravelInlinePredictionNudgeStartDate";
    static constexpr double minimumAgeSeconds = 604'800;  // 7 days

    InlinePredictionNudgeModel(SystemInlinePredictionStatus& monitor, platform::UserDefaults& userDefaults,
                               const platform::Clock& clock);

    platform::Published<bool> isVisible{false};
    SystemInlinePredictionStatus& monitor() { return monitor_; }
    platform::UserDefaults& userDefaults() { return defaults_; }

    void refresh(bool isSystemPredictionEnabled);
    // Stores `now` as the start date unless one is stored.
    static void recordStartDateIfNeeded(platform::UserDefaults& defaults, platform::WallTime now);

private:
    SystemInlinePredictionStatus& monitor_;
    platform::UserDefaults& defaults_;
    const platform::Clock& clock_;
    platform::Subscription subscription_;
};

}  // namespace dravel
