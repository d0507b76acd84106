#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dravel::platform {

// Where background work runs. Results go back to the main thread with
// `RunLoop::post`.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void execute(std::function<void()> work) = 0;
};

// Runs work at once on the calling thread; for deterministic tests.
class InlineExecutor final : public Executor {
public:
    void execute(std::function<void()> work) override { work(); }
};

// A pool of worker threads. With one thread it is a serial queue: work runs
// one item at a time, in submission order. The destructor finishes the work
// already queued, then joins.
class ThreadPoolExecutor final : public Executor {
public:
    explicit ThreadPoolExecutor(unsigned threads);
    ~ThreadPoolExecutor() override;
    ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
    ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

    void execute(std::function<void()> work) override;
    // Blocks until every item queued so far has finished.
    void waitUntilIdle();

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    unsigned busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace dravel::platform
