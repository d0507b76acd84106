#include "Platform/ui/UITask.h"

namespace dravel::platform::ui {

bool TaskContext::isCancelled() const { return state_->cancelled; }
Clock& TaskContext::clock() const { return state_->loop->clock(); }

bool TaskContext::SleepAwaiter::await_ready() const noexcept { return state->cancelled; }

void TaskContext::SleepAwaiter::await_suspend(std::coroutine_handle<>) {
    std::weak_ptr<TaskState> weak = state;
    state->timer = state->loop->postAfter(delay, [weak] {
        if (auto s = weak.lock()) s->resume();
    });
}

bool TaskContext::SleepAwaiter::await_resume() const noexcept { return !state->cancelled; }

TaskState::~TaskState() {
    timer.cancel();
    if (handle) handle.destroy();
}

void TaskState::start() {
    UITask task = (*body)(TaskContext(shared_from_this()));
    handle = task.release();
    std::weak_ptr<TaskState> weak = weak_from_this();
    loop->post([weak] {
        if (auto s = weak.lock()) s->resume();
    });
}

void TaskState::resume() {
    if (cancelled || finished || !handle || running) return;
    // The frame holds a reference to this state; keep it alive while it runs.
    auto self = shared_from_this();
    running = true;
    handle.resume();
    running = false;
    if (handle.done() || cancelled) {
        finished = handle.done();
        auto h = std::exchange(handle, {});
        h.destroy();
    }
}

void TaskState::cancel() {
    cancelled = true;
    timer.cancel();
    if (!running && handle) {
        auto self = shared_from_this();
        auto h = std::exchange(handle, {});
        h.destroy();
    }
}

}  // namespace dravel::platform::ui
