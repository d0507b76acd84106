#include "Dravel/onboarding/OnboardingProgress.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using K = OnboardingProgress;

TEST(WelcomeStepTest, StepsSizesNeighboursAndPips) {
    struct Row {
        WelcomeStep step;
        double height;
        std::optional<int> pip;
    } rows[] = {{WelcomeStep::welcome, 640, std::nullopt},      {WelcomeStep::permissions, 600, 1},
                {WelcomeStep::templateStep, 720, 2},            {WelcomeStep::personalize, 620, 3},
                {WelcomeStep::keybind, 580, 4},                 {WelcomeStep::done, 740, std::nullopt}};
    for (const auto& r : rows) {
        EXPECT_EQ(preferredWindowSize(r.step), platform::Size(640, r.height)) << toString(r.step);
        EXPECT_EQ(progressPosition(r.step), r.pip) << toString(r.step);
        EXPECT_EQ(welcomeStep(rawValue(r.step)), r.step);
    }
    EXPECT_EQ(progressSteps().size(), 4u);
    EXPECT_FALSE(previous(WelcomeStep::welcome));
    EXPECT_FALSE(next(WelcomeStep::done));
    EXPECT_EQ(next(WelcomeStep::keybind), WelcomeStep::done);
    EXPECT_EQ(previous(WelcomeStep::permissions), WelcomeStep::welcome);
    for (std::int64_t raw : {-1, 6, 9}) EXPECT_FALSE(welcomeStep(raw)) << raw;
}

TEST(OnboardingProgressTest, ResumeStepFollowsTheStoredStepWithinRange) {
    struct Row {
        std::int64_t version, stored;
        WelcomeStep expected;
    } rows[] = {{0, 0, WelcomeStep::welcome},  {0, 2, WelcomeStep::templateStep}, {1, 3, WelcomeStep::personalize},
                {2, 5, WelcomeStep::done},     {0, 9, WelcomeStep::welcome},      {0, -1, WelcomeStep::welcome}};
    for (const auto& r : rows) EXPECT_EQ(K::resumeStep(r.version, r.stored), r.expected) << r.stored;
}

TEST(OnboardingProgressTest, RecordingKeepsTheFurthestStepAndWritesOnlyChanges) {
    platform::InMemoryDefaults defaults;
    K::recordStepChange(defaults, WelcomeStep::welcome);
    EXPECT_TRUE(defaults.keys().empty());
    K::recordStepChange(defaults, WelcomeStep::templateStep);
    K::recordStepChange(defaults, WelcomeStep::personalize);
    K::recordStepChange(defaults, WelcomeStep::templateStep);  // back
    EXPECT_EQ(defaults.integer(K::progressStepKey), 3);
    EXPECT_FALSE(defaults.object(K::completedVersionKey));
}

TEST(OnboardingProgressTest, AStoredStepOutOfRangeCountsAsAbsent) {
    for (std::int64_t stray : {9, -1, 42}) {
        platform::InMemoryDefaults defaults;
        defaults.setInteger(K::progressStepKey, stray);
        K::recordStepChange(defaults, WelcomeStep::permissions);
        EXPECT_EQ(defaults.integer(K::progressStepKey), 1) << stray;
        // Back on the first step the stray value goes, since the first step is never stored.
        defaults.setInteger(K::progressStepKey, stray);
        K::recordStepChange(defaults, WelcomeStep::welcome);
        EXPECT_FALSE(defaults.object(K::progressStepKey)) << stray;
    }
}

TEST(OnboardingProgressTest, FinishingStoresTheVersionOnceAndForgetsTheStep) {
    platform::InMemoryDefaults defaults;
    K::recordStepChange(defaults, WelcomeStep::done);
    EXPECT_EQ(K::resumeStep(K::completedVersion(defaults), K::storedStep(defaults)), WelcomeStep::done);
    K::finish(defaults);
    EXPECT_EQ(defaults.integer(K::completedVersionKey), 2);
    EXPECT_FALSE(defaults.object(K::progressStepKey));
    EXPECT_TRUE(K::isCompleted(2));
    EXPECT_FALSE(K::isCompleted(1));
    EXPECT_TRUE(K::isReturningUser(1));

    // Version 2 already stored: only the step key goes.
    defaults.setInteger(K::progressStepKey, 4);
    K::save(defaults, 2, 4, 2, 4);
    K::finish(defaults);
    EXPECT_EQ(defaults.integer(K::completedVersionKey), 2);
    EXPECT_FALSE(defaults.object(K::progressStepKey));
}

}  // namespace
}  // namespace dravel
