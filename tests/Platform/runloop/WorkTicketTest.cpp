#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/WorkTicket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dravel::platform;
using namespace std::chrono_literals;

TEST(WorkTicketTest, OnlyTheLatestIssuedTicketIsCurrent) {
    WorkTicket work;
    EXPECT_FALSE(work.isCurrent(WorkTicket::Ticket())) << "nothing issued yet";
    EXPECT_FALSE(work.isCurrent(work.latest()));

    auto first = work.issue();
    EXPECT_TRUE(work.isCurrent(first));
    EXPECT_EQ(work.latest(), first);

    auto second = work.issue();
    EXPECT_FALSE(work.isCurrent(first));
    EXPECT_TRUE(work.isCurrent(second));
    EXPECT_LT(first.number(), second.number());

    work.invalidate();
    work.invalidate();
    EXPECT_FALSE(work.isCurrent(second));
    EXPECT_FALSE(work.isCurrent(WorkTicket::Ticket()));

    auto third = work.issue();
    EXPECT_TRUE(work.isCurrent(third));
    EXPECT_NE(third, second);
    EXPECT_LT(second.number(), third.number());
}

TEST(WorkTicketTest, StaleResultsAreDroppedWhenTheyArrive) {
    ManualClock clock;
    RunLoop loop(clock);
    WorkTicket work;
    std::vector<int> shown;
    std::vector<TimerHandle> replies;
    // Three requests whose replies arrive out of order; only the latest shows.
    for (auto [value, latency] : {std::pair{1, 300ms}, {2, 50ms}, {3, 100ms}}) {
        replies.push_back(loop.postAfter(latency, [&, value, ticket = work.issue()] {
            if (work.isCurrent(ticket)) shown.push_back(value);
        }));
    }
    clock.advance(1s);
    EXPECT_EQ(shown, std::vector<int>{3});

    auto cancelled = loop.postAfter(10ms, [&, ticket = work.issue()] {
        if (work.isCurrent(ticket)) shown.push_back(4);
    });
    work.invalidate();
    clock.advance(1s);
    EXPECT_EQ(shown, std::vector<int>{3});
}
