#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace dravel::platform;
using namespace std::chrono_literals;

namespace {

// An owner whose callbacks can outlive it.
struct Owner {
    std::vector<std::string>& log;
    Lifetime lifetime;
    void note(const std::string& what) { log.push_back(what); }
};

}  // namespace

TEST(LifetimeTest, HandlesDieWithTheOwnerOrOnInvalidate) {
    std::vector<std::string> log;
    LifetimeHandle fromDestroyed;
    {
        Owner owner{log};
        fromDestroyed = owner.lifetime;
        EXPECT_TRUE(fromDestroyed.isAlive());
    }
    EXPECT_FALSE(fromDestroyed.isAlive());

    Lifetime lifetime;
    LifetimeHandle before = lifetime.handle();
    LifetimeHandle copy = before;
    lifetime.invalidate();
    EXPECT_FALSE(lifetime.isAlive());
    EXPECT_FALSE(before.isAlive());
    EXPECT_FALSE(copy.isAlive());
    EXPECT_FALSE(lifetime.handle().isAlive()) << "a handle taken after the end is dead too";
    EXPECT_FALSE(LifetimeHandle().isAlive());
}

TEST(LifetimeTest, BoundCallbackDoesNothingOnceTheOwnerIsGone) {
    std::vector<std::string> log;
    std::function<void(const std::string&)> callback;
    std::move_only_function<void()> moveOnly;
    {
        Owner owner{log};
        callback = owner.lifetime.bind([&owner](const std::string& text) { owner.note(text); });
        moveOnly = owner.lifetime.bind([&owner, text = std::make_unique<std::string>("owned")] { owner.note(*text); });
        callback("while alive");
    }
    callback("after death");
    moveOnly();
    EXPECT_EQ(log, std::vector<std::string>{"while alive"});
}

TEST(LifetimeTest, RunLoopDropsWorkWhoseOwnerDied) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    auto owner = std::make_unique<Owner>(log);
    auto survivor = std::make_unique<Owner>(log);

    loop.post(owner->lifetime, [o = owner.get()] { o->note("posted"); });
    auto timer = loop.postAfter(100ms, owner->lifetime, [o = owner.get()] { o->note("timer"); });
    auto repeating = loop.scheduleRepeating(30ms, owner->lifetime, [o = owner.get()] { o->note("tick"); });
    loop.post(survivor->lifetime, [s = survivor.get()] { s->note("survivor"); });
    owner.reset();

    clock.advance(200ms);
    EXPECT_EQ(log, std::vector<std::string>{"survivor"});
    EXPECT_FALSE(timer.isActive());
}

TEST(LifetimeTest, WorkPostedFromAWorkerIsCheckedOnTheLoopThread) {
    SystemClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    std::optional<Owner> owner(std::in_place, log);
    ThreadPoolExecutor worker(1);
    worker.execute([&loop, handle = LifetimeHandle(owner->lifetime), o = &*owner] {
        loop.post(handle, [o] { o->note("late"); });
    });
    worker.waitUntilIdle();
    owner.reset();
    loop.drain();
    EXPECT_TRUE(log.empty());
}
