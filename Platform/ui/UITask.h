#pragma once

#include "Platform/runloop/RunLoop.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace dravel::platform::ui {

class TaskRunner;

// The coroutine type of a view's `task`: it runs on the run loop, sleeps on
// the clock, and is cancelled when its view goes away or its id changes. A
// cancelled task is not resumed again; its frame is destroyed.
class UITask {
public:
    struct promise_type {
        UITask get_return_object() { return UITask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    UITask() = default;
    explicit UITask(std::coroutine_handle<promise_type> h) : handle_(h) {}
    UITask(UITask&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    UITask& operator=(UITask&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~UITask() {
        if (handle_) handle_.destroy();
    }
    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

private:
    std::coroutine_handle<promise_type> handle_;
};

struct TaskState;

// What a running task sees: its cancellation and the run loop's clock.
class TaskContext {
public:
    explicit TaskContext(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

    bool isCancelled() const;
    Clock& clock() const;

    struct SleepAwaiter {
        std::shared_ptr<TaskState> state;
        Duration delay;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h);
        // False when the task was cancelled (the sleep did not complete).
        bool await_resume() const noexcept;
    };
    // `if (!co_await task.sleep(250ms)) co_return;`
    SleepAwaiter sleep(Duration delay) const { return {state_, delay}; }
    // Lets the run loop run other work before continuing.
    SleepAwaiter yield() const { return {state_, Duration(0)}; }

private:
    std::shared_ptr<TaskState> state_;
};

using TaskBody = std::function<UITask(TaskContext)>;

// One running task. Keeps the body alive (a lambda coroutine's captures live
// in the lambda object) and the pending timer of a sleep.
struct TaskState : std::enable_shared_from_this<TaskState> {
    RunLoop* loop = nullptr;
    std::shared_ptr<const TaskBody> body;
    std::coroutine_handle<UITask::promise_type> handle;
    TimerHandle timer;
    bool cancelled = false;
    bool running = false;
    bool finished = false;

    ~TaskState();
    void start();
    void resume();
    void cancel();
};

}  // namespace dravel::platform::ui
