#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace dravel::platform;
using namespace std::chrono_literals;

TEST(RunLoopTest, ManualClockFiresTimersInDueOrderWithTheirOwnTime) {
    ManualClock clock;
    RunLoop loop(clock);
    const auto start = clock.now();
    std::vector<std::pair<std::string, Duration>> fired;
    auto record = [&](std::string name) {
        return [&, name] { fired.emplace_back(name, clock.now() - start); };
    };
    auto late = loop.postAfter(300ms, record("late"));
    auto early = loop.postAfter(100ms, record("early"));
    auto tie = loop.postAfter(100ms, record("tie"));
    auto cancelled = loop.postAfter(50ms, record("cancelled"));
    cancelled.cancel();

    clock.advance(250ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("early"), Duration(100ms)));
    EXPECT_EQ(fired[1], std::make_pair(std::string("tie"), Duration(100ms)));
    EXPECT_EQ(clock.now() - start, Duration(250ms));

    clock.advance(50ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, "late");
    EXPECT_FALSE(late.isActive());
}

TEST(RunLoopTest, TimerScheduledByATimerFiresWithinTheSameAdvance) {
    ManualClock clock;
    RunLoop loop(clock);
    const auto start = clock.now();
    TimerHandle second;
    Duration secondAt{};
    auto first = loop.postAfter(100ms, [&] {
        second = loop.postAfter(50ms, [&] { secondAt = clock.now() - start; });
    });
    clock.advance(200ms);
    EXPECT_EQ(secondAt, Duration(150ms));
}

TEST(RunLoopTest, RepeatingTimerKeepsCadenceAndStopsWhenHandleDies) {
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    {
        auto timer = loop.scheduleRepeating(80ms, [&] { ++ticks; });
        clock.advance(400ms);
        EXPECT_EQ(ticks, 5);
    }
    clock.advance(400ms);
    EXPECT_EQ(ticks, 5);
}

TEST(RunLoopTest, RepeatingTimerCanCancelItselfWhileFiring) {
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    TimerHandle timer;
    timer = loop.scheduleRepeating(10ms, [&] {
        if (++ticks == 3) timer.cancel();
    });
    clock.advance(100ms);
    EXPECT_EQ(ticks, 3);
}

TEST(RunLoopTest, WorkPostedFromBackgroundRunsOnTheLoopThread) {
    SystemClock clock;
    RunLoop loop(clock);
    std::atomic<bool> ranOnMain{false};
    bool done = false;
    loop.background().execute([&] {
        loop.post([&] {
            ranOnMain = loop.isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(loop.runUntil([&] { return done; }, 5s));
    EXPECT_TRUE(ranOnMain);
}

TEST(RunLoopTest, WaitingForPostedWorkLeavesItToTheCaller) {
    ManualClock clock;
    RunLoop loop(clock);
    EXPECT_FALSE(loop.waitForPostedWork(1ms));
    bool ran = false;
    loop.background().execute([&] { loop.post([&] { ran = true; }); });
    ASSERT_TRUE(loop.waitForPostedWork(5s));
    EXPECT_FALSE(ran) << "the work waits for the caller";
    clock.advance(1ms);
    EXPECT_TRUE(ran);
}

TEST(RunLoopTest, RunReturnsAfterStopAndFiresRealTimers) {
    SystemClock clock;
    RunLoop loop(clock);
    int fired = 0;
    auto timer = loop.postAfter(1ms, [&] {
        ++fired;
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(fired, 1);
}

TEST(PublishedTest, SubscriberSeesTheStoredValueWhenCalled) {
    Published<int> value(1);
    std::vector<std::pair<int, int>> seen;  // delivered, read back
    auto sub = value.subscribe([&](const int& v) { seen.emplace_back(v, value.get()); });
    value.set(2);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
}

TEST(PublishedTest, ReentrantSetIsDeliveredInOrderToEveryone) {
    Published<int> value(0);
    std::vector<int> first, second;
    auto a = value.subscribe(
        [&](const int& v) {
            first.push_back(v);
            if (v == 1) value.set(2);
        },
        false);
    auto b = value.subscribe([&](const int& v) { second.push_back(v); }, false);
    value.set(1);
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_EQ(second, (std::vector<int>{1, 2}));
    EXPECT_EQ(value.get(), 2);
}

TEST(PublishedTest, CancellingDuringDeliveryStopsFurtherCalls) {
    Published<int> value(0);
    int calls = 0;
    Subscription sub;
    sub = value.subscribe(
        [&](const int&) {
            ++calls;
            sub.cancel();
        },
        false);
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.subscriberCount(), 0u);
}

TEST(PublishedTest, SetIfChangedSkipsEqualValuesAndDistinctSubjectDropsRepeats) {
    Published<std::string> text("a");
    int calls = 0;
    auto sub = text.subscribe([&](const std::string&) { ++calls; }, false);
    EXPECT_FALSE(text.setIfChanged("a"));
    EXPECT_TRUE(text.setIfChanged("b"));
    EXPECT_EQ(calls, 1);

    DistinctSubject<int> distinct;
    std::vector<int> seen;
    auto s2 = distinct.subscribe([&](const int& v) { seen.push_back(v); });
    for (int v : {1, 1, 2, 2, 1}) distinct.send(v);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
}

TEST(PublishedTest, SubscriptionOutlivingThePublisherIsHarmless) {
    Subscription sub;
    {
        Published<int> value(0);
        sub = value.subscribe([](const int&) {});
    }
    sub.cancel();
    SUCCEED();
}
