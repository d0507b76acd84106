#include "Dravel/writing/InlinePredictionNudge.h"

#include "Platform/defaults/UserDefaults.h"

#include <chrono>
#include <cmath>

namespace dravel {

namespace {
double secondsSinceEpoch(platform::WallTime t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}
}  // namespace

InlinePredictionNudge::InlinePredictionNudge(platform::Published<bool>& systemPredictionEnabled,
                                             platform::UserDefaults& userDefaults, const platform::Clock& clock)
    : defaults_(userDefaults), clock_(clock) {
    subscription_ = systemPredictionEnabled.subscribe([this](const bool& enabled) { refresh(enabled); });
}

void InlinePredictionNudge::refresh(bool isSystemPredictionEnabled) {
    bool visible = false;
    if (isSystemPredictionEnabled && !defaults_.boolValue(dismissedKey)) {
        auto start = defaults_.object(startDateKey);
        if (start && start->is_number()) {
            double started = start->get<double>();
            visible = std::isfinite(started) && secondsSinceEpoch(clock_.wallNow()) - started >= minimumAgeSeconds;
        }
    }
    if (isVisible.get() != visible) isVisible.set(visible);
}

void InlinePredictionNudge::recordStartDateIfNeeded(platform::UserDefaults& defaults, platform::WallTime now) {
    if (!defaults.object(startDateKey)) defaults.set(startDateKey, secondsSinceEpoch(now));
}

}  // namespace dravel
