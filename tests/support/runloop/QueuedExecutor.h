#pragma once

// Background work that runs only when the test says so: for tests that decide
// when a service's queued work happens, or that it has not happened yet.

#include "Platform/runloop/Executor.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace dravel::testing {

// Keeps work until told to run it, on the calling thread, in submission
// order.
class QueuedExecutor final : public platform::Executor {
public:
    void execute(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    std::size_t pending() const { return queue_.size(); }
    // Runs the work queued so far and what it queues meanwhile.
    void runAll() {
        while (!queue_.empty()) {
            auto work = std::move(queue_.front());
            queue_.pop_front();
            work();
        }
    }

private:
    std::deque<std::function<void()>> queue_;
};

}  // namespace dravel::testing
