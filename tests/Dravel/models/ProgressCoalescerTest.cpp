#include "Dravel/models/ProgressCoalescer.h"

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;

struct Applied {
    platform::MonotonicTime at;
    int value = 0;
};

class ProgressCoalescerTest : public ::testing::Test {
protected:
    std::shared_ptr<ProgressCoalescer<int>> make(platform::Duration interval) {
        return ProgressCoalescer<int>::make(loop, interval, [this](const int& value) {
            applied.push_back({clock.now(), value});
        });
    }

    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    std::vector<Applied> applied;
};

// However often the transfer reports, the main thread sees the first report
// at once, then at most one per interval, and always the latest report last.
TEST_F(ProgressCoalescerTest, AppliesAtMostOneReportPerIntervalWhateverTheReportRate) {
    struct Case {
        platform::Duration interval;
        platform::Duration reportEvery;
        platform::Duration transferTime;
    };
    const std::vector<Case> cases{
        {1s, 1ms, 10s},     // a fast transfer: thousands of reports
        {1s, 37ms, 10s},    // reports that never line up with the interval
        {1s, 1s, 5s},       // exactly one per interval
        {250ms, 2ms, 3s},   // a shorter interval
        {1s, 2500ms, 10s},  // a slow transfer: every report shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "interval " << c.interval.count() << ", report every "
                                          << c.reportEvery.count());
        applied.clear();
        auto coalescer = make(c.interval);
        const auto start = clock.now();
        int reports = 0;
        for (auto elapsed = platform::Duration::zero(); elapsed < c.transferTime; elapsed += c.reportEvery) {
            coalescer->report(++reports);
            loop.drain();
            clock.advance(c.reportEvery);
        }
        clock.advance(c.interval);  // the last pending report comes through

        ASSERT_FALSE(applied.empty());
        EXPECT_EQ(applied.front().at, start);
        EXPECT_EQ(applied.front().value, 1);
        EXPECT_EQ(applied.back().value, reports);
        for (std::size_t i = 1; i < applied.size(); ++i) {
            EXPECT_GE(applied[i].at - applied[i - 1].at, c.interval) << "update " << i;
            EXPECT_GT(applied[i].value, applied[i - 1].value) << "update " << i;
        }
        const auto span = applied.back().at - applied.front().at;
        EXPECT_LE(static_cast<long long>(applied.size()), 1 + span / c.interval);
        if (c.reportEvery >= c.interval) {
            EXPECT_EQ(static_cast<int>(applied.size()), reports);
        }
        coalescer->stop();
    }
}

TEST_F(ProgressCoalescerTest, ReportsFromATransferThreadArriveCoalescedOnTheMainThread) {
    auto coalescer = make(1s);
    std::thread transfer([&] {
        for (int i = 1; i <= 100000; ++i) coalescer->report(i);
    });
    transfer.join();
    loop.drain();
    clock.advance(1s);
    // Everything the transfer reported before the first flush ran collapses
    // into at most two updates, the last with the final value.
    ASSERT_FALSE(applied.empty());
    EXPECT_LE(applied.size(), 2u);
    EXPECT_EQ(applied.back().value, 100000);
}

TEST_F(ProgressCoalescerTest, NothingIsAppliedAfterStop) {
    auto coalescer = make(1s);
    coalescer->report(1);
    loop.drain();
    coalescer->report(2);  // waits for the interval
    coalescer->stop();
    coalescer->report(3);
    clock.advance(5s);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.front().value, 1);
}

}  // namespace
}  // namespace dravel
