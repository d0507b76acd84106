#include "Dravel/suggestion/SuggestionScheduler.h"

#include "Dravel/suggestion/FieldIdentityKey.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace dravel {

namespace {

// The typing cadence keeps its rhythm in seconds; the wait is never shorter.

}  // namespace

SuggestionScheduler::SuggestionScheduler(platform::RunLoop& runLoop, SuggestionGenerating& engine)
    : runLoop_(runLoop), engine_(engine), work_(runLoop) {}

SuggestionScheduler::~SuggestionScheduler() { lifetime_.invalidate(); }

// ---- Debounce ---------------------------------------------------------------------------

SuggestionScheduler::Debounce SuggestionScheduler::debounce(std::chrono::milliseconds elapsed,
                                                            SuggestionEngineKind engine, std::int64_t debounceSetting,
                                                            std::function<void(std::uint64_t)> operation) {
    Debounce debounce;
    debounce.window = std::chrono::milliseconds(debounceWindowMilliseconds(engine, debounceSetting, engineLatency_));
    debounce.remaining = std::max(std::chrono::milliseconds::zero(), debounce.window - elapsed);
    debounce.workID = work_.schedule(debounce.remaining, std::move(operation));
    return debounce;
}

std::int64_t SuggestionScheduler::debounceWindowMilliseconds(SuggestionEngineKind engine, std::int64_t debounceSetting,
                                                             const EngineLatencyTracker& latency) {
    std::optional<std::int64_t> last;
    if (auto found = latency.lastCompletionMilliseconds.find(engine); found != latency.lastCompletionMilliseconds.end())
        last = found->second;
    if (engine == SuggestionEngineKind::openAICompatible) {
        if (last && *last > 0) {
            if (*last <= 300) return 100;
            if (*last <= 700) return 150;
            return 220;
        }
        return std::max<std::int64_t>(debounceSetting, 180);
    }
    if (const auto median = latency.medianFirstTextMilliseconds(engine); median && *median > 0) {
        if (*median <= 60) return 0;
        if (*median <= 120) return 10;
        return 20;
    }
    if (last && *last > 0) {
        if (*last <= 70) return 15;
        if (*last <= 140) return 25;
        return 55;
    }
    return debounceSetting;
}

// ---- Engine-cache reset ---------------------------------------------------------------------

void SuggestionScheduler::scheduleEngineCacheReset() {
    if (pendingCacheReset_) pendingCacheReset_->cancel();
    const platform::WorkTicket::Ticket reset = cacheResetTicket_.issue();
    pendingCacheReset_ = runLoop_.postAfter(
        platform::Duration::zero(), lifetime_, [this, reset] {
            engine_.discardCachedState();
            if (!cacheResetTicket_.isCurrent(reset)) return;
            pendingCacheReset_.reset();
            auto waiters = std::move(pendingCacheResetWaiters_);
            pendingCacheResetWaiters_.clear();
            for (auto& waiter : waiters) waiter();
        });
}

void SuggestionScheduler::awaitPendingCacheReset(platform::OnceCallback<void()> then) {
    if (!pendingCacheReset_ || !pendingCacheReset_->isActive()) {
        pendingCacheReset_.reset();
        then();
        return;
    }
    pendingCacheResetWaiters_.push_back(std::move(then));
}

// ---- Engine latency ---------------------------------------------------------------------------

void SuggestionScheduler::recordCompletion(SuggestionEngineKind engine, double latencySeconds) {
    engineLatency_.lastCompletionMilliseconds[engine] = static_cast<std::int64_t>(std::llround(latencySeconds * 1000.0));
}

void SuggestionScheduler::recordFirstText(SuggestionEngineKind engine, double latencySeconds, std::uint64_t workID) {
    engineLatency_.recordFirstText(std::llround(latencySeconds * 1000.0), engine, workID);
}

// ---- Typing cadence -----------------------------------------------------------------------------

void SuggestionScheduler::recordKeystroke(std::string_view characters, const FocusedInputContext& field) {
    typingCadence_.recordKeystroke(characters, fieldIdentityKey(field), runLoop_.clock().now());
}

platform::Duration SuggestionScheduler::typingPauseDelay(const FocusedInputContext& field) const {
    return typingCadence_.adaptiveDelay(fieldIdentityKey(field), field.precedingText, runLoop_.clock().now());
}

void SuggestionScheduler::waitForTypingPause(std::uint64_t workID, platform::Duration delay,
                                             platform::OnceCallback<void(bool stillCurrent)> then) {
    typingPauseWait_.cancel();
    typingPauseWait_ = platform::TimerHandle();
    if (auto earlier = std::exchange(typingPauseWaitThen_, nullptr)) earlier(false);
    if (delay > platform::Duration::zero()) {
        typingPauseWaitThen_ = std::move(then);
        typingPauseWait_ = runLoop_.postAfter(delay, lifetime_, [this, workID] {
            typingPauseWait_ = platform::TimerHandle();
            auto waiting = std::exchange(typingPauseWaitThen_, nullptr);
            if (waiting) waiting(isCurrent(workID));
        });
        return;
    }
    if (then) then(isCurrent(workID));
}

}  // namespace dravel
