#include "Dravel/onboarding/OnboardingProgress.h"

#include "Platform/defaults/UserDefaults.h"

#include <algorithm>

namespace dravel {

std::int64_t OnboardingProgress::completedVersion(const platform::UserDefaults& defaults) {
    return defaults.integer(completedVersionKey);
}

std::int64_t OnboardingProgress::storedStep(const platform::UserDefaults& defaults) {
    return defaults.integer(progressStepKey);
}

WelcomeStep OnboardingProgress::resumeStep(std::int64_t, std::int64_t storedStep) {
    return welcomeStep(storedStep).value_or(WelcomeStep::welcome);
}

void OnboardingProgress::save(platform::UserDefaults& defaults, std::int64_t previousCompletedVersion,
                              std::int64_t previousStep, std::int64_t completedVersion, std::int64_t step) {
    if (completedVersion != previousCompletedVersion) defaults.setInteger(completedVersionKey, completedVersion);
    if (step == 0) {
        defaults.remove(progressStepKey);
        return;
    }
    if (step == previousStep) return;
    defaults.setInteger(progressStepKey, step);
}

void OnboardingProgress::recordStepChange(platform::UserDefaults& defaults, WelcomeStep step) {
    const std::int64_t version = completedVersion(defaults);
    const std::int64_t stored = storedStep(defaults);
    // A value no step has (written by something else, or a later build)
    // would otherwise stay the furthest step for good.
    const std::int64_t furthest = welcomeStep(stored) ? stored : 0;
    const std::int64_t kept = std::max(furthest, rawValue(step));
    // A step that was out of range must go even when the new one is the first.
    save(defaults, version, furthest == stored ? stored : -1, version, kept);
}

void OnboardingProgress::finish(platform::UserDefaults& defaults) {
    if (completedVersion(defaults) != currentVersion) defaults.setInteger(completedVersionKey, currentVersion);
    defaults.remove(progressStepKey);
}

}  // namespace dravel
