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

std::uint64_t SuggestionWorkController::schedule(std::int64_t afterMilliseconds,
                                                 std::function<void(std::uint64_t)> operation) {
    cancel();
    const std::uint64_t workID = ++latestWorkID_;
    debounceTask_ = runLoop_.postAfter(std::chrono::milliseconds(std::max<std::int64_t>(0, afterMilliseconds)), lifetime_,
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

}  // namespace

void TypingCadence::recordKeystroke(std::string_view characters, std::uint64_t key, double at) {
    if (!std::isfinite(at)) return;
    if (!identityKey || *identityKey != key) {
        lastLetterAt.reset();
        intervals.clear();
        identityKey = key;
    }
    if (isSingleLetter(characters)) {
        if (lastLetterAt) {
            const double interval = at - *lastLetterAt;
            if (interval >= 0.025 && interval <= 0.6) {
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

double TypingCadence::adaptiveDelay(std::uint64_t key, std::string_view precedingText, double now) const {
    if (!identityKey || *identityKey != key || !lastLetterAt) return 0;
    if (!trailingWordFragment(precedingText)) return 0;
    double base = 0.04;
    if (intervals.size() >= 2) {
        auto sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        base = std::clamp(0.4 * sorted[sorted.size() / 2], 0.02, 0.05);
    }
    const double elapsed = now - *lastLetterAt;
    if (elapsed < 0) return base;
    return std::max(0.0, base - elapsed);
}

}  // namespace dravel
