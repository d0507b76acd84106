#pragma once

#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>

namespace dravel::platform::ui {

class UIRuntime;

// A frame tick on the run loop's clock, for views and windows that animate
// themselves: at the display's refresh rate when made for a UI runtime (read
// when it starts), else 60 per second unless told otherwise.
class DisplayLink {
public:
    using Callback = std::function<void(MonotonicTime timestamp)>;
    DisplayLink(RunLoop& loop, Callback callback, int framesPerSecond = 60);
    DisplayLink(UIRuntime& runtime, Callback callback);
    ~DisplayLink() { stop(); }
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void start();
    void stop() { timer_.cancel(); }
    bool isRunning() const { return timer_.isActive(); }
    std::uint64_t tickCount() const { return ticks_; }
    Duration frameInterval() const { return interval_; }

private:
    RunLoop& loop_;
    UIRuntime* runtime_ = nullptr;
    Callback callback_;
    Duration interval_;
    TimerHandle timer_;
    std::uint64_t ticks_ = 0;
    Lifetime lifetime_;  // last: ends before the state its timer touches
};

}  // namespace dravel::platform::ui
