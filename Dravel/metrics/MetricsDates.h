#pragma once

// Stored dates of the metrics: seconds since 2001-01-01 00:00:00 UTC.

#include "Platform/runloop/Clock.h"

#include <chrono>

namespace dravel::metrics_dates {

inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

inline double secondsSinceReferenceDate(platform::WallTime time) {
    auto unix = std::chrono::duration<double>(time.time_since_epoch()).count();
    return unix - kReferenceDateUnixSeconds;
}

inline platform::WallTime fromSecondsSinceReferenceDate(double seconds) {
    auto unix = std::chrono::duration<double>(seconds + kReferenceDateUnixSeconds);
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(unix));
}

}  // namespace dravel::metrics_dates
