#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace dravel::platform;
using namespace std::chrono_literals;

TEST(OnceCallbackTest, RunsOnceAndOwnsMoveOnlyCaptures) {
    auto payload = std::make_unique<std::string>("owned");
    OnceCallback<std::string(const std::string&)> callback =
        [payload = std::move(payload)](const std::string& suffix) { return *payload + suffix; };
    ASSERT_TRUE(callback);
    OnceCallback<std::string(const std::string&)> moved = std::move(callback);
    EXPECT_EQ(moved("!"), "owned!");
    EXPECT_FALSE(moved) << "calling consumes it";

    int runs = 0;
    OnceCallback<void(int)> counter = [&runs](int n) { runs += n; };
    counter.runIfPending(2);
    counter.runIfPending(5);
    EXPECT_EQ(runs, 2);
    OnceCallback<void()> empty = nullptr;
    EXPECT_FALSE(empty);
}

TEST(OnceCallbackTest, CanBePostedToTheRunLoop) {
    ManualClock clock;
    RunLoop loop(clock);
    std::string result;
    OnceCallback<void(std::string)> completion = [&result](std::string value) { result = std::move(value); };
    auto timer = loop.postAfter(10ms, [completion = std::move(completion)]() mutable { completion("done"); });
    clock.advance(10ms);
    EXPECT_EQ(result, "done");
}
