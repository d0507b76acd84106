#include "Dravel/writing/InlinePredictionNudge.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel {
namespace {

using namespace std::chrono_literals;

struct NudgeHarness {
    platform::ManualClock clock;
    platform::InMemoryDefaults defaults;
    platform::Published<bool> systemPrediction{true};
};

TEST(InlinePredictionNudgeTest, TheStartDateIsRecordedOnceAndNeverOverwritten) {
    NudgeHarness h;
    InlinePredictionNudge::recordStartDateIfNeeded(h.defaults, h.clock.wallNow());
    const auto first = h.defaults.object(InlinePredictionNudge::startDateKey);
    ASSERT_TRUE(first.has_value());
    h.clock.advance(24h);
    InlinePredictionNudge::recordStartDateIfNeeded(h.defaults, h.clock.wallNow());
    EXPECT_EQ(h.defaults.object(InlinePredictionNudge::startDateKey), first);
}

TEST(InlinePredictionNudgeTest, ShowsFromSevenDaysAfterTheStartWhileTheSystemFeatureIsOn) {
    struct Case {
        std::chrono::seconds age;
        bool systemOn;
        bool dismissed;
        bool visible;
    };
    const Case cases[] = {
        {604800s - 1s, true, false, false},
        {604800s, true, false, true},
        {604800s, false, false, false},
        {604800s, true, true, false},
    };
    for (const auto& c : cases) {
        NudgeHarness h;
        InlinePredictionNudge::recordStartDateIfNeeded(h.defaults, h.clock.wallNow());
        h.clock.advance(c.age);
        if (c.dismissed) h.defaults.setBool(InlinePredictionNudge::dismissedKey, true);
        h.systemPrediction.set(c.systemOn);
        InlinePredictionNudge nudge(h.systemPrediction, h.defaults, h.clock);
        EXPECT_EQ(nudge.isVisible.get(), c.visible) << c.age.count() << " s, system on " << c.systemOn;
    }
}

TEST(InlinePredictionNudgeTest, WithoutAStartDateStaysHiddenAndRefreshesNotifyOnlyChanges) {
    NudgeHarness h;
    InlinePredictionNudge nudge(h.systemPrediction, h.defaults, h.clock);
    EXPECT_FALSE(nudge.isVisible.get()) << "no start date recorded";

    InlinePredictionNudge::recordStartDateIfNeeded(h.defaults, h.clock.wallNow() - 8 * 24h);
    int notifications = 0;
    auto subscription = nudge.isVisible.subscribe([&](const bool&) { ++notifications; }, false);
    h.systemPrediction.set(true);
    h.systemPrediction.set(true);
    EXPECT_TRUE(nudge.isVisible.get());
    EXPECT_EQ(notifications, 1);
    h.systemPrediction.set(false);
    EXPECT_FALSE(nudge.isVisible.get());
    h.systemPrediction.set(true);
    EXPECT_TRUE(nudge.isVisible.get());
}

}  // namespace
}  // namespace dravel
