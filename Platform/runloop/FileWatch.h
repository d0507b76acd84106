#pragma once

// Watches a file descriptor for the main thread: whenever the descriptor has
// something to read, the callback runs on the run loop's thread (as posted
// work, so every way of running the loop serves it). The next readiness is
// looked at only after the callback has run, so the callback reads what is
// there and nothing is reported twice. A helper thread sleeps in poll(2)
// meanwhile: no timer, no busy waiting.
//
// When the descriptor hangs up or fails, the callback runs once more (the
// reader finds out why) and the watch ends.

#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <thread>

namespace dravel::platform {

class FileWatch {
public:
    // `fd` stays the caller's; it must outlive the watch.
    FileWatch(RunLoop& loop, int fd, std::function<void()> onReadable);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // How often the callback has run.
    std::uint64_t deliveries() const;

private:
    struct Shared;
    void watch(int fd);

    RunLoop& loop_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace dravel::platform
