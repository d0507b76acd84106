#pragma once

#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/FocusTracker.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dravel {

// How the suggestion side reads the focused field and asks for a capture.
class SuggestionFocusProviding {
public:
    static constexpr std::uint64_t freshnessLimitNanoseconds = 31'000'000;

    virtual ~SuggestionFocusProviding() = default;
    virtual const FocusSnapshot& snapshot() const = 0;
    // Delivers the current snapshot at once, then every new one.
    virtual platform::Subscription subscribeSnapshot(std::function<void(const FocusSnapshot&)> handler) = 0;
    virtual std::optional<std::uint64_t> lastCaptureUptimeNanoseconds() const = 0;
    virtual void refreshNow() = 0;
    virtual void invalidateStaticTextRunWalk() = 0;

    // A capture unless the last one is younger than 31 ms.
    void refreshIfStale();

protected:
    virtual std::uint64_t currentUptimeNanoseconds() const = 0;
};

// The observable face of focus tracking: republishes the tracker's
// snapshots and, on request, its poll events.
class FocusTrackingModel final : public SuggestionFocusProviding {
public:
    FocusTrackingModel(std::unique_ptr<FocusTracker> tracker, const platform::Clock& clock);
    ~FocusTrackingModel() override;

    const FocusSnapshot& snapshot() const override { return snapshot_.get(); }
    platform::Subscription subscribeSnapshot(std::function<void(const FocusSnapshot&)> handler) override {
        return snapshot_.subscribe(std::move(handler));
    }
    std::optional<std::uint64_t> lastCaptureUptimeNanoseconds() const override {
        return tracker_->lastCaptureUptimeNanoseconds();
    }
    void refreshNow() override;
    void invalidateStaticTextRunWalk() override;

    const std::optional<FocusPollingEvent>& latestPollEvent() const { return latestPollEvent_.get(); }
    platform::Subscription subscribePollEvents(std::function<void(const std::optional<FocusPollingEvent>&)> handler) {
        return latestPollEvent_.subscribe(std::move(handler));
    }
    void setPollEventPublishing(bool enabled);

    FocusTracker& tracker() { return *tracker_; }

protected:
    std::uint64_t currentUptimeNanoseconds() const override;

private:
    std::unique_ptr<FocusTracker> tracker_;
    const platform::Clock& clock_;
    platform::Published<FocusSnapshot> snapshot_;
    platform::Published<std::optional<FocusPollingEvent>> latestPollEvent_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
