#include "Dravel/focus/FocusTrackingModel.h"

#include <chrono>

namespace dravel {

void SuggestionFocusProviding::refreshIfStale() {
    const auto last = lastCaptureUptimeNanoseconds();
    if (!last) return refreshNow();
    const std::uint64_t now = currentUptimeNanoseconds();
    if (now < *last || now - *last >= freshnessLimitNanoseconds) refreshNow();
}

FocusTrackingModel::FocusTrackingModel(std::unique_ptr<FocusTracker> tracker, const platform::Clock& clock)
    : tracker_(std::move(tracker)), clock_(clock), snapshot_(tracker_->snapshot()) {
    // Published stores each value before it notifies, and a value published
    // from inside a delivery is queued until that delivery ends, so the
    // model never ends up holding an older snapshot than the tracker.
    tracker_->onSnapshotChange = lifetime_.bind([this](const FocusSnapshot& snapshot) { snapshot_.set(snapshot); });
    setPollEventPublishing(false);
}

FocusTrackingModel::~FocusTrackingModel() {
    lifetime_.invalidate();
    tracker_->onSnapshotChange = nullptr;
    tracker_->onPoll = nullptr;
}

void FocusTrackingModel::refreshNow() {
    tracker_->backoff().idleCaptureCount = 0;
    tracker_->poll();
    tracker_->reschedulePollTimerIfNeeded();
}

void FocusTrackingModel::invalidateStaticTextRunWalk() { tracker_->snapshotResolver().invalidateStaticTextRunWalk(); }

void FocusTrackingModel::setPollEventPublishing(bool enabled) {
    if (enabled) {
        tracker_->onPoll = lifetime_.bind([this](const FocusPollingEvent& event) { latestPollEvent_.set(event); });
    } else {
        tracker_->onPoll = nullptr;
        latestPollEvent_.set(std::nullopt);
    }
}

std::uint64_t FocusTrackingModel::currentUptimeNanoseconds() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch()).count());
}

}  // namespace dravel
