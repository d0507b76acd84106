#pragma once

// An overall deadline for a blocking GLib or GDBus call made on the main
// thread (one request or the several a library makes for one answer): the
// call is given `cancellable()`, which cancels itself once `limit` has
// passed, so the call ends with G_IO_ERROR_CANCELLED at the latest then,
// whatever the peer does. The count runs from construction to destruction.

#include "Platform/runloop/Clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _GCancellable GCancellable;

namespace dravel::platform {

class GioCallDeadline {
public:
    explicit GioCallDeadline(Duration limit);
    ~GioCallDeadline();
    GioCallDeadline(const GioCallDeadline&) = delete;
    GioCallDeadline& operator=(const GioCallDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    // Whether the limit passed (the call was cancelled by it).
    bool expired() const;

private:
    GCancellable* cancellable_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool expired_ = false;
    std::thread timer_;
};

}  // namespace dravel::platform
