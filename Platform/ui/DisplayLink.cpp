#include "Platform/ui/DisplayLink.h"

#include "Platform/ui/UIRuntime.h"

namespace dravel::platform::ui {

DisplayLink::DisplayLink(RunLoop& loop, Callback callback, int framesPerSecond)
    : loop_(loop),
      callback_(std::move(callback)),
      interval_(std::chrono::nanoseconds(1'000'000'000LL / std::max(1, framesPerSecond))) {}

DisplayLink::DisplayLink(UIRuntime& runtime, Callback callback)
    : DisplayLink(runtime.runLoop(), std::move(callback)) {
    runtime_ = &runtime;
}

void DisplayLink::start() {
    if (isRunning()) return;
    if (runtime_)
        interval_ = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / runtime_->displayRefreshRate()));
    timer_ = loop_.scheduleRepeating(interval_, lifetime_, [this] {
        ++ticks_;
        if (callback_) callback_(loop_.clock().now());
    });
}

}  // namespace dravel::platform::ui
