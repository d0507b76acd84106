#pragma once

// When the pipeline works: the debounce window chosen from the engine's
// measured latencies, the work tickets of the debounce and generation tasks,
// the wait for an engine-cache reset, the typing cadence of the focused field
// and the wait for a pause in typing. Main thread.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/suggestion/SuggestionWorkController.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/WorkTicket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dravel {

class SuggestionScheduler {
public:
    SuggestionScheduler(platform::RunLoop& runLoop, SuggestionGenerating& engine);
    ~SuggestionScheduler();
    SuggestionScheduler(const SuggestionScheduler&) = delete;
    SuggestionScheduler& operator=(const SuggestionScheduler&) = delete;

    // ---- Work tickets ---------------------------------------------------------------
    SuggestionWorkController& work() { return work_; }
    std::uint64_t latestWorkID() const { return work_.latestWorkID(); }
    bool isCurrent(std::uint64_t workID) const { return workID == work_.latestWorkID(); }

    // ---- Debounce --------------------------------------------------------------------
    struct Debounce {
        std::uint64_t workID = 0;
        std::chrono::milliseconds window{0};
        std::chrono::milliseconds remaining{0};
    };
    // Takes a new work ticket and runs `operation` with it once the debounce
    // window of the engine, less what already elapsed, has passed.
    Debounce debounce(std::chrono::milliseconds elapsed, SuggestionEngineKind engine, std::int64_t debounceSetting,
                      std::function<void(std::uint64_t workID)> operation);
    static std::int64_t debounceWindowMilliseconds(SuggestionEngineKind engine, std::int64_t debounceSetting,
                                                   const EngineLatencyTracker& latency);

    // ---- Engine-cache reset --------------------------------------------------------------
    // The engine drops its cached state on the next turn of the run loop; a
    // later reset supersedes an earlier one.
    void scheduleEngineCacheReset();
    // Runs `then` once a pending engine-cache reset has finished (at once
    // when none is pending).
    void awaitPendingCacheReset(platform::OnceCallback<void()> then);

    // ---- Engine latency ----------------------------------------------------------------
    void recordCompletion(SuggestionEngineKind engine, double latencySeconds);
    void recordFirstText(SuggestionEngineKind engine, double latencySeconds, std::uint64_t workID);
    const EngineLatencyTracker& engineLatency() const { return engineLatency_; }
    EngineLatencyTracker& engineLatency() { return engineLatency_; }

    // ---- Typing cadence -------------------------------------------------------------------
    void recordKeystroke(std::string_view characters, const FocusedInputContext& field);
    // The extra wait while a word is being typed into the field.
    platform::Duration typingPauseDelay(const FocusedInputContext& field) const;
    // Waits `delay`, then tells whether the work is still current. A wait
    // still sleeping is superseded: it answers that its work is over.
    void waitForTypingPause(std::uint64_t workID, platform::Duration delay,
                            platform::OnceCallback<void(bool stillCurrent)> then);

private:
    platform::RunLoop& runLoop_;
    SuggestionGenerating& engine_;
    SuggestionWorkController work_;
    EngineLatencyTracker engineLatency_;
    TypingCadence typingCadence_;
    std::optional<platform::TimerHandle> pendingCacheReset_;
    platform::WorkTicket cacheResetTicket_;
    std::vector<platform::OnceCallback<void()>> pendingCacheResetWaiters_;
    platform::TimerHandle typingPauseWait_;
    platform::OnceCallback<void(bool)> typingPauseWaitThen_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
