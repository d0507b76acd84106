#include "Dravel/app/menubar/InlinePredictionNudgeModel.h"

#include "Platform/defaults/UserDefaults.h"

#include <chrono>
#include <cmath>

namespace dravel {

namespace {
double secondsSinceEpoch(platform::WallTime t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}
}  // namespace

InlinePredictionNudgeModel::InlinePredictionNudgeModel(SystemInlinePredictionStatus& monitor,
                                                       platform::UserDefaults& userDefaults,
                                                       const platform::Clock& clock)
    : monitor_(monitor), defaults_(userDefaults), clock_(clock) {
    subscription_ = monitor_.isEnabled.subscribe([this](const bool& enabled) { refresh(enabled); });
}

void InlinePredictionNudgeModel::refresh(bool isSystemPredictionEnabled) {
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

void InlinePredictionNudgeModel::recordStartDateIfNeeded(platform::UserDefaults& defaults, platform::WallTime now) {
    if (!defaults.object(startDateKey)) defaults.set(startDateKey, secondsSinceEpoch(now));
}

}  // namespace dravel
