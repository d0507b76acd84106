#include "Platform/runloop/RunLoop.h"

#include <algorithm>
#include <atomic>

namespace dravel::platform {

struct TimerState {
    RunLoop::Task work;
    std::optional<Duration> repeat;
    std::atomic<bool> cancelled{false};
};

void TimerHandle::cancel() {
    if (state_) {
        state_->cancelled.store(true);
        state_.reset();
    }
}

bool TimerHandle::isActive() const { return state_ && !state_->cancelled.load(); }

RunLoop::RunLoop(Clock& clock, unsigned backgroundThreads)
    : clock_(clock),
      mainThread_(std::this_thread::get_id()),
      background_(std::make_unique<ThreadPoolExecutor>(std::max(1u, backgroundThreads))) {
    if (auto* manual = dynamic_cast<ManualClock*>(&clock_)) manual->attach(this);
}

RunLoop::~RunLoop() {
    // Background work may still post to us: finish it first.
    background_.reset();
    if (auto* manual = dynamic_cast<ManualClock*>(&clock_)) manual->detach(this);
}

void RunLoop::post(Task work) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    wake_.notify_all();
}

TimerHandle RunLoop::postAfter(Duration delay, Task work) {
    return schedule(delay, std::nullopt, std::move(work));
}

TimerHandle RunLoop::scheduleRepeating(Duration interval, Task work) {
    return schedule(interval, std::max(interval, Duration(1)), std::move(work));
}

RunLoop::Task RunLoop::guarded(LifetimeHandle owner, Task work) {
    return [owner = std::move(owner), work = std::move(work)]() mutable {
        if (owner.isAlive()) work();
    };
}

void RunLoop::post(LifetimeHandle owner, Task work) { post(guarded(std::move(owner), std::move(work))); }

TimerHandle RunLoop::postAfter(Duration delay, LifetimeHandle owner, Task work) {
    return postAfter(delay, guarded(std::move(owner), std::move(work)));
}

TimerHandle RunLoop::scheduleRepeating(Duration interval, LifetimeHandle owner, Task work) {
    return scheduleRepeating(interval, guarded(std::move(owner), std::move(work)));
}

TimerHandle RunLoop::schedule(Duration delay, std::optional<Duration> repeat, Task work) {
    auto state = std::make_shared<TimerState>();
    state->work = std::move(work);
    state->repeat = repeat;
    {
        std::lock_guard lock(mutex_);
        timers_.push_back({clock_.now() + std::max(delay, Duration(0)), nextSequence_++, state});
        std::push_heap(timers_.begin(), timers_.end(), std::greater<>());
    }
    wake_.notify_all();
    return TimerHandle(state);
}

void RunLoop::pruneCancelled() {
    // Called with the lock held.
    while (!timers_.empty() && timers_.front().state->cancelled.load()) {
        std::pop_heap(timers_.begin(), timers_.end(), std::greater<>());
        timers_.pop_back();
    }
}

std::optional<MonotonicTime> RunLoop::nextDueTime() {
    std::lock_guard lock(mutex_);
    pruneCancelled();
    if (timers_.empty()) return std::nullopt;
    return timers_.front().due;
}

void RunLoop::fireTimersDueAt(MonotonicTime time) {
    for (;;) {
        std::shared_ptr<TimerState> state;
        {
            std::lock_guard lock(mutex_);
            pruneCancelled();
            if (timers_.empty() || timers_.front().due > time) return;
            std::pop_heap(timers_.begin(), timers_.end(), std::greater<>());
            Entry entry = std::move(timers_.back());
            timers_.pop_back();
            state = entry.state;
            if (state->repeat) {
                // Re-arm from the due time so a repeating timer keeps its cadence.
                timers_.push_back({entry.due + *state->repeat, nextSequence_++, state});
                std::push_heap(timers_.begin(), timers_.end(), std::greater<>());
            }
        }
        if (state->cancelled.load()) continue;
        if (!state->repeat) state->cancelled.store(true);
        // `state` keeps the closure alive while it runs, even if it cancels
        // itself.
        state->work();
        drain();
    }
}

bool RunLoop::takePosted(std::deque<Task>& out) {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return false;
    out.swap(posted_);
    return true;
}

std::size_t RunLoop::drain() {
    std::size_t count = 0;
    std::deque<Task> batch;
    while (takePosted(batch)) {
        while (!batch.empty()) {
            auto work = std::move(batch.front());
            batch.pop_front();
            work();
            ++count;
        }
    }
    return count;
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
    auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        drain();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, deadline, [&] { return !posted_.empty(); })) {
            lock.unlock();
            drain();
            return done();
        }
    }
}

bool RunLoop::waitForPostedWork(std::chrono::microseconds realTimeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, realTimeout, [&] { return !posted_.empty(); });
}

void RunLoop::run() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    for (;;) {
        drain();
        fireTimersDueAt(clock_.now());
        std::unique_lock lock(mutex_);
        if (stopRequested_) return;
        if (!posted_.empty()) continue;
        pruneCancelled();
        auto hasWork = [&] { return stopRequested_ || !posted_.empty(); };
        if (timers_.empty()) {
            wake_.wait(lock, hasWork);
        } else {
            // The timer heap may change while we wait; waking early is harmless.
            auto wait = timers_.front().due - clock_.now();
            if (wait > Duration(0)) wake_.wait_for(lock, wait, hasWork);
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

}  // namespace dravel::platform
