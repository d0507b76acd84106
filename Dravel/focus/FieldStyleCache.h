#pragma once

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Dravel/focus/RetryPacing.h"
#include "Platform/runloop/Clock.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

// Rounds to the nearest integer, halves away from zero.
long roundedBucket(double value);

// Keeps the last field style with what it was read for, answers from memory
// while the caret stays in one style run at one caret height, and re-reads
// at a bounded rate when the run changes or the last read gave nothing.
class FieldStyleCache {
public:
    static constexpr int maximumReads = 6;
    static constexpr platform::Duration readInterval = std::chrono::milliseconds(250);

    struct Probe {
        std::string fieldKey;
        std::optional<TextRange> styleRun;
        long caretHeightBucket = 0;
        friend bool operator==(const Probe&, const Probe&) = default;
    };

    using StyleRunReader = std::function<std::optional<TextRange>()>;
    using StyleReader = std::function<std::optional<ResolvedFieldStyle>()>;

    std::optional<ResolvedFieldStyle> resolve(const std::string& fieldKey, long caretIndex, platform::MonotonicTime now,
                                              const StyleRunReader& styleRun, double caretHeight,
                                              const StyleReader& resolveStyle);

    const std::optional<Probe>& probe() const { return probe_; }

private:
    struct Resolution {
        std::optional<ResolvedFieldStyle> style;
        RetryBudget budget{maximumReads, 0};
        RetryPacing pacing{readInterval, std::nullopt};
    };

    std::optional<Probe> probe_;
    Resolution resolution_;
};

}  // namespace dravel
