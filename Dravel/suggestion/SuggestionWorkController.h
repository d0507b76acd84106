#pragma once

// The debounce and generation tasks of one pipeline, and the work-ID counter
// that tells current work from superseded work. Main thread only.

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dravel {

class SuggestionWorkController {
public:
    explicit SuggestionWorkController(platform::RunLoop& runLoop);
    ~SuggestionWorkController();
    SuggestionWorkController(const SuggestionWorkController&) = delete;
    SuggestionWorkController& operator=(const SuggestionWorkController&) = delete;

    std::uint64_t latestWorkID() const { return latestWorkID_; }

    // Cancels both tasks, takes a new work ID and, after the delay, runs the
    // operation with that ID unless it was superseded or cancelled.
    std::uint64_t schedule(platform::Duration after, std::function<void(std::uint64_t workID)> operation);

    // Replaces the generation task: on the next turn of the run loop the
    // operation runs, unless the work ID is no longer current or the task
    // was cancelled. The operation receives the task's cancellation token;
    // cancelling the task cancels the token.
    void startGeneration(std::uint64_t workID, std::function<void(platform::CancellationToken)> operation);

    // Cancels both tasks; the work ID stays.
    void cancel();

    // cancel(), then a new work ID: everything that compares its ID later
    // finds itself stale.
    void invalidate();

    bool hasPendingDebounce() const { return debounceTask_.isActive(); }
    bool hasGenerationTask() const { return generationTask_.has_value(); }

private:
    platform::RunLoop& runLoop_;
    platform::TimerHandle debounceTask_;
    std::optional<platform::CancellationToken> generationTask_;
    std::uint64_t latestWorkID_ = 0;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

// Measured engine latencies, which choose the debounce window.
struct EngineLatencyTracker {
    std::map<SuggestionEngineKind, std::int64_t> lastCompletionMilliseconds;
    std::map<SuggestionEngineKind, std::vector<std::int64_t>> recentFirstTextMilliseconds;
    std::optional<std::uint64_t> firstTextRecordedWorkID;

    void recordFirstText(std::int64_t milliseconds, SuggestionEngineKind engine, std::uint64_t workID);
    std::optional<std::int64_t> medianFirstTextMilliseconds(SuggestionEngineKind engine) const;

    friend bool operator==(const EngineLatencyTracker&, const EngineLatencyTracker&) = default;
};

// The rhythm of the letters typed into one field.
struct TypingCadence {
    std::optional<std::uint64_t> identityKey;
    std::optional<platform::MonotonicTime> lastLetterAt;
    std::vector<platform::Duration> intervals;  // newest 6, oldest first

    void recordKeystroke(std::string_view characters, std::uint64_t identityKey, platform::MonotonicTime at);
    // The extra wait while a word is being typed.
    platform::Duration adaptiveDelay(std::uint64_t identityKey, std::string_view precedingText,
                                     platform::MonotonicTime now) const;

    friend bool operator==(const TypingCadence&, const TypingCadence&) = default;
};

}  // namespace dravel
