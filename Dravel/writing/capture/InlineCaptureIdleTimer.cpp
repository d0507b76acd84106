#include "Dravel/writing/capture/InlineCaptureIdleTimer.h"

namespace dravel {

void InlineCaptureIdleTimer::restart(std::function<void()> action) {
    task_.cancel();
    task_ = runLoop_.postAfter(timeout, std::move(action));
}

void InlineCaptureIdleTimer::cancel() { task_.cancel(); }

}  // namespace dravel
