#pragma once

// The default resource source of the system metrics: this process's CPU
// use as the change of its user plus system time over the change of the
// monotonic clock since the previous reading, and its resident memory.

#include "Dravel/metrics/SystemMetricsStore.h"
#include "Platform/runloop/Clock.h"

#include <optional>

namespace dravel {

class ProcessResourceSampler {
public:
    // Takes the first reference reading at once, so the first sample covers
    // the time since construction.
    explicit ProcessResourceSampler(const platform::Clock& clock, int processIdentifier = 0);

    SystemResourceSample sample();
    // Percent of one core since the previous call; 0 when the figures
    // cannot be read or no time has passed.
    double processCPUPercent();

private:
    const platform::Clock& clock_;
    int processIdentifier_;
    std::optional<platform::Duration> previousCPUTime_;
    platform::MonotonicTime previousTime_;
};

}  // namespace dravel
