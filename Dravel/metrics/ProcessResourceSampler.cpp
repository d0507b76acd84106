#include "Dravel/metrics/ProcessResourceSampler.h"

#include "Platform/process/ProcessMetrics.h"

namespace dravel {

ProcessResourceSampler::ProcessResourceSampler(const platform::Clock& clock, int processIdentifier)
    : clock_(clock),
      processIdentifier_(processIdentifier),
      previousCPUTime_(platform::ProcessMetrics::cpuTime(processIdentifier)),
      previousTime_(clock.now()) {}

double ProcessResourceSampler::processCPUPercent() {
    const auto cpuTime = platform::ProcessMetrics::cpuTime(processIdentifier_);
    const auto now = clock_.now();
    double percent = 0;
    if (cpuTime && previousCPUTime_ && *cpuTime >= *previousCPUTime_ && now > previousTime_) {
        const double used = std::chrono::duration<double>(*cpuTime - *previousCPUTime_).count();
        const double elapsed = std::chrono::duration<double>(now - previousTime_).count();
        percent = used / elapsed * 100.0;
    }
    if (cpuTime) {
        previousCPUTime_ = cpuTime;
        previousTime_ = now;
    }
    return percent;
}

SystemResourceSample ProcessResourceSampler::sample() {
    return {processCPUPercent(), platform::ProcessMetrics::residentMemoryBytes(processIdentifier_).value_or(0)};
}

}  // namespace dravel
