#pragma once

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/Lifetime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dravel::platform {

struct TimerState;

// A scheduled timer. Destroying or cancelling the handle stops the timer; a
// handle that is `detach()`ed lets a one-shot timer fire on its own.
class [[nodiscard]] TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~TimerHandle() { cancel(); }
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;

    void cancel();
    // True while the timer can still fire.
    bool isActive() const;
    void detach() { state_.reset(); }

private:
    std::shared_ptr<TimerState> state_;
};

// The main thread's loop: posted work, one-shot and repeating timers, and the
// executor for background work. `post` may be called from any thread;
// everything else belongs to the thread that created the loop. Time is the
// clock's `Duration`.
class RunLoop {
public:
    // A block of work; move-only, so it may own a `OnceCallback`.
    using Task = std::move_only_function<void()>;

    explicit RunLoop(Clock& clock, unsigned backgroundThreads = 2);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& clock() const { return clock_; }
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    void post(Task work);
    TimerHandle postAfter(Duration delay, Task work);
    // Fires every `interval`, the first time one interval from now.
    TimerHandle scheduleRepeating(Duration interval, Task work);

    // The same, for work that belongs to an owner: once the owner's lifetime
    // has ended the work is dropped without running. `post` checks on the
    // loop's thread, so a worker may post on behalf of an owner that dies
    // meanwhile.
    void post(LifetimeHandle owner, Task work);
    TimerHandle postAfter(Duration delay, LifetimeHandle owner, Task work);
    TimerHandle scheduleRepeating(Duration interval, LifetimeHandle owner, Task work);

    // Background work; results come back through `post`.
    Executor& background() { return *background_; }
    // Blocks until the background work queued so far has finished, so that
    // owners whose jobs read them can go afterwards. Main thread; the jobs'
    // posted results stay queued for the owners' lifetimes to drop.
    void waitForBackgroundWork() { background_->waitUntilIdle(); }

    // Runs until `stop()`, sleeping in real time between timers. Needs a clock
    // that moves by itself.
    void run();
    // Thread-safe; `run()` returns after the work in hand.
    void stop();

    // Runs posted work until none is left, including work posted meanwhile.
    // Returns how many items ran.
    std::size_t drain();
    // Runs posted work, waiting in real time for other threads to post, until
    // `done()` holds or `realTimeout` passes. For tests whose work really runs
    // on other threads (HTTP, model decoding). Returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeout = std::chrono::seconds(30));

    // Waits in real time, running nothing, until work is posted or
    // `realTimeout` passes; true when posted work is waiting. For a manual
    // clock that follows real time: the caller moves the clock to the moment
    // the work arrived before it runs the work.
    bool waitForPostedWork(std::chrono::microseconds realTimeout);

    // For the manual clock: the earliest pending timer, and firing the timers
    // due at `time` (in due order, then scheduling order).
    std::optional<MonotonicTime> nextDueTime();
    void fireTimersDueAt(MonotonicTime time);

private:
    struct Entry {
        MonotonicTime due;
        std::uint64_t sequence;
        std::shared_ptr<TimerState> state;
        bool operator>(const Entry& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    TimerHandle schedule(Duration delay, std::optional<Duration> repeat, Task work);
    static Task guarded(LifetimeHandle owner, Task work);
    void pruneCancelled();
    bool takePosted(std::deque<Task>& out);

    Clock& clock_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> posted_;
    std::vector<Entry> timers_;  // a min-heap on (due, sequence)
    std::uint64_t nextSequence_ = 0;
    bool stopRequested_ = false;
    std::unique_ptr<ThreadPoolExecutor> background_;
};

}  // namespace dravel::platform
