#include "Platform/linux/GioCallDeadline.h"

#include <gio/gio.h>

namespace dravel::platform {

GioCallDeadline::GioCallDeadline(Duration limit) : cancellable_(g_cancellable_new()) {
    // Real time: the peer on the other end of the bus keeps no other.
    timer_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        if (finished_.wait_for(lock, limit, [this] { return done_; })) return;
        expired_ = true;
        lock.unlock();
        g_cancellable_cancel(cancellable_);
    });
}

GioCallDeadline::~GioCallDeadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
}

bool GioCallDeadline::expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

}  // namespace dravel::platform
