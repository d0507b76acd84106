#include "Dravel/suggestion/SuggestionScheduler.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

struct SchedulerFixture {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    ScriptedEngine engine;
    SuggestionScheduler scheduler{runLoop, engine};
    void advance(platform::Duration duration) {
        runLoop.drain();
        clock.advance(duration);
        runLoop.drain();
    }
};

TEST(SuggestionSchedulerTest, WorkWaitsForTheLastCacheResetOnly) {
    SchedulerFixture f;
    int ran = 0;
    f.scheduler.awaitPendingCacheReset([&] { ++ran; });
    EXPECT_EQ(ran, 1);  // nothing pending: at once

    f.scheduler.scheduleEngineCacheReset();
    f.scheduler.scheduleEngineCacheReset();
    f.scheduler.awaitPendingCacheReset([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    f.advance(0ms);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(f.engine.discardCount, 1);
}

TEST(SuggestionSchedulerTest, AnotherTypingPauseWaitEndsTheOneStillSleeping) {
    SchedulerFixture f;
    std::vector<std::pair<char, bool>> answers;
    const std::uint64_t work =
        f.scheduler.debounce(0ms, SuggestionEngineKind::llamaOpenSource, 0, [](std::uint64_t) {}).workID;
    f.scheduler.waitForTypingPause(work, 200ms, [&](bool current) { answers.emplace_back('a', current); });
    f.scheduler.waitForTypingPause(work, 200ms, [&](bool current) { answers.emplace_back('b', current); });
    EXPECT_EQ(answers, (std::vector<std::pair<char, bool>>{{'a', false}}));
    f.advance(200ms);
    EXPECT_EQ(answers, (std::vector<std::pair<char, bool>>{{'a', false}, {'b', true}}));

    // Work superseded while it waits learns so when the wait ends.
    f.scheduler.waitForTypingPause(work, 200ms, [&](bool current) { answers.emplace_back('c', current); });
    f.scheduler.work().invalidate();
    f.advance(200ms);
    EXPECT_EQ(answers.back(), (std::pair<char, bool>{'c', false}));
}

TEST(SuggestionSchedulerTest, TheDebounceCountsWhatAlreadyElapsed) {
    SchedulerFixture f;
    std::vector<std::uint64_t> ran;
    const auto debounce = f.scheduler.debounce(30ms, SuggestionEngineKind::llamaOpenSource, 80,
                                               [&](std::uint64_t id) { ran.push_back(id); });
    EXPECT_EQ(debounce.window, 80ms);
    EXPECT_EQ(debounce.remaining, 50ms);
    f.advance(49ms);
    EXPECT_TRUE(ran.empty());
    f.advance(1ms);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), debounce.workID);
    EXPECT_TRUE(f.scheduler.isCurrent(debounce.workID));
}

}  // namespace
}  // namespace dravel::testing
