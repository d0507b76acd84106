#include "Dravel/suggestion/SuggestionWorkController.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dravel {

SuggestionWorkController::SuggestionWorkController(platform::RunLoop& runLoop) : runLoop_(runLoop) {}

SuggestionWorkController::~SuggestionWorkController() {
    // Tasks still pending find the controller gone and do nothing.
    lifetime_.invalidate();
    debounceTask_.cancel();
}

std::uint64_t SuggestionWorkController::schedule(platform::Duration after,
                                                 std::function<void(std::uint64_t)> operation) {
    cancel();
    const std::uint64_t workID = ++latestWorkID_;
    debounceTask_ = runLoop_.postAfter(std::max(platform::Duration::zero(), after), lifetime_,
                                       [this, workID, operation = std::move(operation)] {
                                           if (workID != latestWorkID_) return;
                                           operation(workID);
                                       });
    return workID;
}

void SuggestionWorkController::startGeneration(std::uint64_t workID,
                                               std::function<void(platform::CancellationToken)> operation) {
    if (generationTask_) generationTask_->cancel();
    platform::CancellationToken task;
    generationTask_ = task;
    runLoop_.post(lifetime_, [this, workID, task, operation = std::move(operation)] {
        if (task.isCancelled() || workID != latestWorkID_) return;
        operation(task);
    });
}

void SuggestionWorkController::cancel() {
    debounceTask_.cancel();
    debounceTask_ = platform::TimerHandle();
    if (generationTask_) generationTask_->cancel();
    generationTask_.reset();
}

void SuggestionWorkController::invalidate() {
    cancel();
    ++latestWorkID_;
}

void EngineLatencyTracker::recordFirstText(std::int64_t milliseconds, SuggestionEngineKind engine,
                                           std::uint64_t workID) {
    if (firstTextRecordedWorkID && *firstTextRecordedWorkID == workID) return;
    firstTextRecordedWorkID = workID;
    auto& samples = recentFirstTextMilliseconds[engine];
    samples.push_back(milliseconds);
    if (samples.size() > 3) samples.erase(samples.begin(), samples.end() - 3);
}

std::optional<std::int64_t> EngineLatencyTracker::medianFirstTextMilliseconds(SuggestionEngineKind engine) const {
    auto found = recentFirstTextMilliseconds.find(engine);
    if (found == recentFirstTextMilliseconds.end() || found->second.empty()) return std::nullopt;
    auto sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

namespace {

bool isSingleLetter(std::string_view characters) {
    namespace text = platform::text;
    if (characters.empty() || text::graphemeCount(characters) != 1) return false;
    std::size_t offset = 0;
    return text::contains(text::CharacterSet::letters, text::decodeNext(characters, offset));
}

// Letters closer or further apart than this are no rhythm of typing.
constexpr platform::Duration kShortestInterval = std::chrono::milliseconds(25);
constexpr platform::Duration kLongestInterval = std::chrono::milliseconds(600);
// The wait while a word is typed: 40 ms, or from the rhythm, 20 to 50 ms.
constexpr platform::Duration kDefaultDelay = std::chrono::milliseconds(40);
constexpr platform::Duration kShortestDelay = std::chrono::milliseconds(20);
constexpr platform::Duration kLongestDelay = std::chrono::milliseconds(50);

}  // namespace

void TypingCadence::recordKeystroke(std::string_view characters, std::uint64_t key, platform::MonotonicTime at) {
    if (!identityKey || *identityKey != key) {
        lastLetterAt.reset();
        intervals.clear();
        identityKey = key;
    }
    if (isSingleLetter(characters)) {
        if (lastLetterAt) {
            const platform::Duration interval = at - *lastLetterAt;
            if (interval >= kShortestInterval && interval <= kLongestInterval) {
                intervals.push_back(interval);
                if (intervals.size() > 6) intervals.erase(intervals.begin(), intervals.end() - 6);
            } else {
                intervals.clear();
            }
        }
        lastLetterAt = at;
    } else {
        lastLetterAt.reset();
    }
}

platform::Duration TypingCadence::adaptiveDelay(std::uint64_t key, std::string_view precedingText,
                                               platform::MonotonicTime now) const {
    using platform::Duration;
    if (!identityKey || *identityKey != key || !lastLetterAt) return Duration::zero();
    if (!trailingWordFragment(precedingText)) return Duration::zero();
    Duration base = kDefaultDelay;
    if (intervals.size() >= 2) {
        auto sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        // Two fifths of the upper median interval.
        base = std::clamp(sorted[sorted.size() / 2] * 2 / 5, kShortestDelay, kLongestDelay);
    }
    const Duration elapsed = now - *lastLetterAt;
    if (elapsed < Duration::zero()) return base;
    return std::max(Duration::zero(), base - elapsed);
}

}  // namespace dravel
