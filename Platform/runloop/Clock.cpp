#include "Platform/runloop/Clock.h"

#include "Platform/runloop/RunLoop.h"

#include <algorithm>

namespace dravel::platform {

namespace {
// 2026-01-01T00:00:00Z
constexpr auto kDefaultWallStart = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
}  // namespace

ManualClock::ManualClock() : ManualClock(WallTime(kDefaultWallStart)) {}

ManualClock::ManualClock(WallTime wallStart)
    // Start well away from the epoch so that "now minus a window" stays valid.
    : now_(MonotonicTime(std::chrono::hours(24))), monotonicStart_(now_), wallStart_(wallStart) {}

MonotonicTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

WallTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(now_ - monotonicStart_);
}

void ManualClock::setWithoutFiring(MonotonicTime time) {
    std::lock_guard lock(mutex_);
    now_ = time;
}

void ManualClock::attach(RunLoop* loop) {
    std::lock_guard lock(mutex_);
    loops_.push_back(loop);
}

void ManualClock::detach(RunLoop* loop) {
    std::lock_guard lock(mutex_);
    std::erase(loops_, loop);
}

void ManualClock::advance(Duration delta) {
    const MonotonicTime target = now() + std::max(delta, Duration(0));
    for (;;) {
        std::vector<RunLoop*> loops;
        {
            std::lock_guard lock(mutex_);
            loops = loops_;
        }
        for (auto* loop : loops) loop->drain();
        RunLoop* earliestLoop = nullptr;
        MonotonicTime earliest = target;
        for (auto* loop : loops) {
            if (auto due = loop->nextDueTime(); due && *due <= earliest) {
                if (!earliestLoop || *due < earliest) {
                    earliest = *due;
                    earliestLoop = loop;
                }
            }
        }
        if (!earliestLoop) break;
        {
            std::lock_guard lock(mutex_);
            now_ = std::max(now_, earliest);
        }
        earliestLoop->fireTimersDueAt(earliest);
    }
    {
        std::lock_guard lock(mutex_);
        now_ = std::max(now_, target);
    }
    std::vector<RunLoop*> loops;
    {
        std::lock_guard lock(mutex_);
        loops = loops_;
    }
    for (auto* loop : loops) loop->drain();
}

}  // namespace dravel::platform
