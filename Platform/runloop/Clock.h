#pragma once

#include <chrono>
#include <mutex>
#include <vector>

namespace dravel::platform {

class RunLoop;

using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

// Seconds kept as a number (stored settings, user-facing values, formats of
// other systems) enter and leave the program's time type here, at the edge.
inline Duration durationFromSeconds(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}
inline double secondsOf(Duration duration) { return std::chrono::duration<double>(duration).count(); }

// The one source of time. Durations and windows (debounces, throttles,
// freshness, time-outs) are measured on `now()`; `wallNow()` is only for what
// is shown or stored as a date.
class Clock {
public:
    virtual ~Clock() = default;
    virtual MonotonicTime now() const = 0;
    virtual WallTime wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    MonotonicTime now() const override { return MonotonicClock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// Virtual time for tests. `advance(d)` moves time forward in steps, running
// every timer of the attached run loops that falls due, in due order, with
// `now()` equal to each timer's due time while it runs; posted work is
// drained after every step.
class ManualClock final : public Clock {
public:
    // Starts at 2026-01-01T00:00:00Z on the wall clock.
    ManualClock();
    explicit ManualClock(WallTime wallStart);

    MonotonicTime now() const override;
    WallTime wallNow() const override;

    void advance(Duration delta);
    // Moves time without running anything (for tests of the clock itself).
    void setWithoutFiring(MonotonicTime time);

    void attach(RunLoop* loop);
    void detach(RunLoop* loop);

private:
    mutable std::mutex mutex_;
    MonotonicTime now_;
    MonotonicTime monotonicStart_;
    WallTime wallStart_;
    std::vector<RunLoop*> loops_;
};

}  // namespace dravel::platform
