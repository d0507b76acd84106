#include "Dravel/focus/FieldStyleCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel {

long roundedBucket(double value) {
    if (!std::isfinite(value)) return std::numeric_limits<long>::min();
    const double r = std::round(value);  // halves away from zero
    if (r >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    if (r <= static_cast<double>(std::numeric_limits<long>::min())) return std::numeric_limits<long>::min() + 1;
    return static_cast<long>(r);
}

std::optional<ResolvedFieldStyle> FieldStyleCache::resolve(const std::string& fieldKey, long caretIndex,
                                                           platform::MonotonicTime now, const StyleRunReader& styleRun,
                                                           double caretHeight, const StyleReader& resolveStyle) {
    const long bucket = roundedBucket(caretHeight);
    // Quick answer: the caret is still inside the stored run.
    if (probe_ && probe_->fieldKey == fieldKey && probe_->caretHeightBucket == bucket && probe_->styleRun &&
        resolution_.style) {
        const long index = std::max(caretIndex - 1, 0L);
        const TextRange run = *probe_->styleRun;
        if (run.location <= index && index < run.location + std::max(run.length, 1L)) return resolution_.style;
    }

    Probe next{fieldKey, styleRun ? styleRun() : std::nullopt, bucket};
    if (probe_ && *probe_ == next) {
        // Same probe: the resolution stands.
    } else if (probe_ && probe_->fieldKey == fieldKey && probe_->caretHeightBucket == bucket && probe_->styleRun &&
               next.styleRun) {
        const bool sameStart = probe_->styleRun->location == next.styleRun->location;
        probe_ = std::move(next);
        if (!sameStart) resolution_ = Resolution{};
    } else {
        probe_ = std::move(next);
        resolution_ = Resolution{};
    }

    if (resolution_.style) return resolution_.style;
    if (!resolution_.budget.allowsAttempt()) return std::nullopt;
    if (!resolution_.pacing.allowsAttempt(now)) return std::nullopt;
    resolution_.budget.recordAttempt();
    resolution_.pacing.recordAttempt(now);
    resolution_.style = resolveStyle ? resolveStyle() : std::nullopt;
    return resolution_.style;
}

}  // namespace dravel
