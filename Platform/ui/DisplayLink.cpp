#include "Platform/ui/DisplayLink.h"

namespace dravel::platform::ui {

DisplayLink::DisplayLink(RunLoop& loop, Callback callback, int framesPerSecond)
    : loop_(loop),
      callback_(std::move(callback)),
      interval_(std::chrono::nanoseconds(1'000'000'000LL / std::max(1, framesPerSecond))) {}

void DisplayLink::start() {
    if (isRunning()) return;
    timer_ = loop_.scheduleRepeating(interval_, lifetime_, [this] {
        ++ticks_;
        if (callback_) callback_(loop_.clock().now());
    });
}

}  // namespace dravel::platform::ui
