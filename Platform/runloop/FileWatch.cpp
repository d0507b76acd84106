#include "Platform/runloop/FileWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dravel::platform {

struct FileWatch::Shared {
    std::function<void()> onReadable;  // main thread only
    int wakeFd = -1;                   // wakes the watcher out of poll when the watch ends
    std::mutex mutex;
    std::condition_variable handled;
    bool delivered = true;  // the last readiness has been handled
    bool stopping = false;
    std::uint64_t deliveries = 0;
};

FileWatch::FileWatch(RunLoop& loop, int fd, std::function<void()> onReadable)
    : loop_(loop), shared_(std::make_shared<Shared>()) {
    shared_->onReadable = std::move(onReadable);
    shared_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->wakeFd < 0 || fd < 0) return;
    thread_ = std::thread([this, fd] { watch(fd); });
}

FileWatch::~FileWatch() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->handled.notify_all();
    if (shared_->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(shared_->wakeFd, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (shared_->wakeFd >= 0) ::close(shared_->wakeFd);
    shared_->wakeFd = -1;
}

std::uint64_t FileWatch::deliveries() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->deliveries;
}

void FileWatch::watch(int fd) {
    auto shared = shared_;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {shared->wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        const bool ended = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopping) return;
            shared->delivered = false;
        }
        loop_.post([shared] {
            bool stopping;
            {
                std::lock_guard lock(shared->mutex);
                stopping = shared->stopping;
            }
            if (!stopping && shared->onReadable) shared->onReadable();
            {
                std::lock_guard lock(shared->mutex);
                shared->delivered = true;
                ++shared->deliveries;
            }
            shared->handled.notify_all();
        });
        if (ended) return;
        std::unique_lock lock(shared->mutex);
        shared->handled.wait(lock, [&] { return shared->delivered || shared->stopping; });
        if (shared->stopping) return;
    }
}

}  // namespace dravel::platform
