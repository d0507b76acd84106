#pragma once

#include "Dravel/onboarding/WelcomeStep.h"

#include <cstdint>
#include <string_view>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// Whether onboarding was completed and how far an unfinished one got, kept
// in two user-defaults integers (an absent key reads 0).
struct OnboardingProgress {
    static constexpr std::string_view completedVersionKey = "dravelOnboardingCompletedVersion";
    static constexpr std::string_view progressStepKey = "dravelOnboardingProgressStep2";
    // The version of the onboarding this build shows; versions up to one
    // below it count as not completed.
    static constexpr std::int64_t currentVersion = 2;

    static std::int64_t completedVersion(const platform::UserDefaults& defaults);
    static std::int64_t storedStep(const platform::UserDefaults& defaults);
    static bool isCompleted(std::int64_t completedVersion) { return completedVersion > currentVersion - 1; }
    static bool isReturningUser(std::int64_t completedVersion) { return completedVersion > 0; }

    // The stored step when it names one, else the first step.
    static WelcomeStep resumeStep(std::int64_t completedVersion, std::int64_t storedStep);
    // Writes only what changed; step 0 is never stored (its key is removed).
    static void save(platform::UserDefaults& defaults, std::int64_t previousCompletedVersion,
                     std::int64_t previousStep, std::int64_t completedVersion, std::int64_t step);
    // Keeps the furthest step reached: going back never lowers it. A stored
    // value that names no step counts as absent.
    static void recordStepChange(platform::UserDefaults& defaults, WelcomeStep step);
    // Marks the current version completed and forgets the step.
    static void finish(platform::UserDefaults& defaults);
};

}  // namespace dravel
