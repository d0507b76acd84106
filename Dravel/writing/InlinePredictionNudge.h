#pragma once

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Published.h"

#include <string_view>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// The reminder to turn off the system's own inline predictions: visible
// while the system's predictions are on, the reminder was never dismissed,
// and Dravel has been in use for a week (since the start date its first
// launch records).
class InlinePredictionNudge {
public:
    static constexpr std::string_view dismissedKey = "dravelInlinePredictionNudgeDismissed";
    static constexpr std::string_view startDateKey = "dravelInlinePredictionNudgeStartDate";
    static constexpr double minimumAgeSeconds = 604'800;  // 7 days

    // `systemPredictionEnabled` is the system monitor's published state; the
    // nudge refreshes on each value, the current one at once.
    InlinePredictionNudge(platform::Published<bool>& systemPredictionEnabled, platform::UserDefaults& userDefaults,
                          const platform::Clock& clock);

    platform::Published<bool> isVisible{false};
    platform::UserDefaults& userDefaults() { return defaults_; }

    void refresh(bool isSystemPredictionEnabled);
    // Stores `now` as the start date unless one is stored.
    static void recordStartDateIfNeeded(platform::UserDefaults& defaults, platform::WallTime now);

private:
    platform::UserDefaults& defaults_;
    const platform::Clock& clock_;
    platform::Subscription subscription_;
};

}  // namespace dravel
