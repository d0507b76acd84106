#pragma once

// Hands progress reports from a transfer's own thread to the main thread at
// a bounded rate: every report replaces the pending one, and the main thread
// sees at most one per interval (the first at once), however fast the
// transfer reports.

#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dravel {

template <class Report>
class ProgressCoalescer : public std::enable_shared_from_this<ProgressCoalescer<Report>> {
public:
    using Apply = std::function<void(const Report&)>;

    static std::shared_ptr<ProgressCoalescer> make(platform::RunLoop& loop, platform::Duration interval, Apply apply) {
        return std::shared_ptr<ProgressCoalescer>(new ProgressCoalescer(loop, interval, std::move(apply)));
    }

    // Any thread.
    void report(Report value) {
        std::lock_guard lock(mutex_);
        pending_ = std::move(value);
        if (scheduled_ || stopped_) return;
        scheduled_ = true;
        std::weak_ptr<ProgressCoalescer> weak = this->shared_from_this();
        loop_.post([weak] {
            if (auto self = weak.lock()) self->flush();
        });
    }
    // Main thread: no report is applied after this.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        pending_.reset();
        timer_.cancel();
    }

private:
    ProgressCoalescer(platform::RunLoop& loop, platform::Duration interval, Apply apply)
        : loop_(loop), interval_(interval), apply_(std::move(apply)) {}

    void flush() {
        std::optional<Report> value;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            auto now = loop_.clock().now();
            if (lastApplied_ && now - *lastApplied_ < interval_) {
                std::weak_ptr<ProgressCoalescer> weak = this->shared_from_this();
                timer_ = loop_.postAfter(interval_ - (now - *lastApplied_), [weak] {
                    if (auto self = weak.lock()) self->flush();
                });
                return;
            }
            lastApplied_ = now;
            scheduled_ = false;
            value = std::move(pending_);
            pending_.reset();
        }
        if (value && apply_) apply_(*value);
    }

    platform::RunLoop& loop_;
    platform::Duration interval_;
    Apply apply_;
    std::mutex mutex_;
    std::optional<Report> pending_;
    std::optional<platform::MonotonicTime> lastApplied_;
    bool scheduled_ = false;
    bool stopped_ = false;
    platform::TimerHandle timer_;
};

}  // namespace dravel
