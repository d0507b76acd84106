#pragma once

#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <functional>

namespace dravel {

// The idle timeout of an inline capture: 8 seconds on the run loop after
// the last restart. Main thread.
class InlineCaptureIdleTimer {
public:
    static constexpr platform::Duration timeout = std::chrono::seconds(8);

    explicit InlineCaptureIdleTimer(platform::RunLoop& runLoop) : runLoop_(runLoop) {}

    // Cancels the running wait and starts a new one that calls `action`.
    void restart(std::function<void()> action);
    void cancel();
    bool isRunning() const { return task_.isActive(); }

private:
    platform::RunLoop& runLoop_;
    platform::TimerHandle task_;
};

}  // namespace dravel
