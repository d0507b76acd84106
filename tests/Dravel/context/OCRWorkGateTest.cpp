#include "Dravel/context/OCRWorkGate.h"

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using Failure = OCRWorkGate::Failure;
using Outcome = std::expected<int, Failure>;

// The gate's serial queue, run by the test one item at a time on the main
// thread, so that a pass lasts exactly as long as the test says.
class SteppedQueue final : public platform::Executor {
public:
    void execute(std::function<void()> work) override { items_.push_back(std::move(work)); }
    bool runNext() {
        if (items_.empty()) return false;
        auto work = std::move(items_.front());
        items_.pop_front();
        work();
        return true;
    }
    std::size_t pending() const { return items_.size(); }

private:
    std::deque<std::function<void()>> items_;
};

class OCRWorkGateTest : public ::testing::Test {
protected:
    OCRWorkGateTest() : loop(clock, 1), gate(loop, queue) {}

    // Starts a call whose operation records that it ran and answers `value`,
    // after running `during` (the pass's own time).
    std::optional<Outcome>& start(int value, std::function<void()> during = {},
                                  platform::CancellationToken cancellation = platform::CancellationToken()) {
        outcomes.emplace_back();
        std::optional<Outcome>& slot = outcomes.back();
        gate.run<int>(
            60s,
            [this, value, during](const platform::CancellationToken& token) {
                ran.push_back(value);
                tokens.push_back(token);
                if (during) during();
                return value;
            },
            cancellation, [&slot](Outcome outcome) { slot = outcome; });
        return slot;
    }

    platform::ManualClock clock;
    platform::RunLoop loop;
    SteppedQueue queue;
    OCRWorkGate gate;
    std::deque<std::optional<Outcome>> outcomes;
    std::vector<int> ran;
    std::vector<platform::CancellationToken> tokens;
};

TEST_F(OCRWorkGateTest, RunsOnePassAtATimeInOrderAndAnswersOnTheMainThreadLater) {
    auto& first = start(1);
    auto& second = start(2);
    EXPECT_EQ(queue.pending(), 2u);
    ASSERT_TRUE(queue.runNext());
    EXPECT_FALSE(first);  // posted, not answered inside the pass
    loop.drain();
    EXPECT_EQ(first, Outcome(1));
    EXPECT_FALSE(second);
    ASSERT_TRUE(queue.runNext());
    loop.drain();
    EXPECT_EQ(second, Outcome(2));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(gate.isRunningPass());
    // The time-outs were cancelled: nothing fires later.
    clock.advance(120s);
    EXPECT_EQ(first, Outcome(1));
}

TEST_F(OCRWorkGateTest, AnOverduePassTimesItsCallerOutAndRefusesNewCallersUntilItEnds) {
    std::optional<Outcome>* waiting = nullptr;
    std::optional<Outcome>* refused = nullptr;
    auto& slow = start(1, [&] {
        clock.advance(30s);
        EXPECT_TRUE(gate.isRunningPass());
        waiting = &start(2);  // within the deadline: queues behind the pass
        clock.advance(31s);   // the pass has run 61 s
        refused = &start(3);
        clock.advance(28s);  // the pass takes 89 s
    });
    ASSERT_TRUE(queue.runNext());
    loop.drain();
    EXPECT_EQ(slow, Outcome(std::unexpected(Failure::timedOut)));  // at 60 s, the pass's value dropped
    EXPECT_EQ(*refused, Outcome(std::unexpected(Failure::busy)));
    EXPECT_TRUE(tokens[0].isCancelled());  // the abandoned pass was asked to stop
    EXPECT_FALSE(gate.isRunningPass());

    // The waiting call's own 60 s (from 30 s) end at 90 s: it runs at 89 s.
    EXPECT_FALSE(*waiting);
    ASSERT_TRUE(queue.runNext());
    loop.drain();
    EXPECT_EQ(*waiting, Outcome(2));

    // Accepted again once the overdue pass has ended.
    auto& later = start(4);
    ASSERT_TRUE(queue.runNext());
    loop.drain();
    EXPECT_EQ(later, Outcome(4));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
}

TEST_F(OCRWorkGateTest, AQueuedCallThatTimedOutNeverRunsAndCancellingEndsTheWaitAtOnce) {
    auto& queued = start(1);
    clock.advance(60s);
    EXPECT_EQ(queued, Outcome(std::unexpected(Failure::timedOut)));
    ASSERT_TRUE(queue.runNext());
    EXPECT_TRUE(ran.empty());

    platform::CancellationToken cancellation;
    auto& cancelled = start(2, {}, cancellation);
    cancellation.cancel();
    loop.drain();
    EXPECT_EQ(cancelled, Outcome(std::unexpected(Failure::cancelled)));
    ASSERT_TRUE(queue.runNext());
    EXPECT_TRUE(ran.empty());

    // Cancelled while its pass runs: answered at once; the pass finishes on
    // the queue and the gate is free afterwards.
    platform::CancellationToken during;
    auto& running = start(3, [&] {
        during.cancel();
        loop.drain();
        EXPECT_EQ(outcomes.back(), Outcome(std::unexpected(Failure::cancelled)));
        EXPECT_TRUE(gate.isRunningPass());
    }, during);
    ASSERT_TRUE(queue.runNext());
    loop.drain();
    EXPECT_EQ(running, Outcome(std::unexpected(Failure::cancelled)));
    EXPECT_FALSE(gate.isRunningPass());

    // A token cancelled before the call: answered without running.
    auto& early = start(4, {}, during);
    loop.drain();
    EXPECT_EQ(early, Outcome(std::unexpected(Failure::cancelled)));
    EXPECT_EQ(ran, (std::vector<int>{3}));
}

}  // namespace
}  // namespace dravel
