#pragma once

// The process's own resource use, sampled once a second while someone
// watches: CPU share, memory footprint, the process's share of the GPU and
// two machine-wide GPU figures. Keeps the last 60 samples in memory only.
// Main thread.

#include "Dravel/metrics/GPUStatisticsReading.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dravel {

struct SystemResourceSample {
    double cpuPercent = 0;  // of one core; above 100 on several cores
    std::uint64_t footprintBytes = 0;
    friend bool operator==(const SystemResourceSample&, const SystemResourceSample&) = default;
};

struct SystemMetricSample {
    std::uint64_t id = 0;  // 0 for the first sample after a start from stopped
    platform::WallTime timestamp;
    double cpuPercent = 0;
    std::uint64_t footprintBytes = 0;
    std::optional<double> gpuPercent;        // the process's GPU busy share since the previous sample
    std::optional<double> deviceGPUPercent;  // all processes together
    std::optional<std::uint64_t> gpuMemoryBytes;
    friend bool operator==(const SystemMetricSample&, const SystemMetricSample&) = default;
};

class SystemMetricsStore {
public:
    static constexpr std::size_t kMaximumSamples = 60;
    static constexpr platform::Duration kSampleInterval = std::chrono::seconds(1);

    struct Sources {
        std::function<SystemResourceSample()> sampler;
        std::function<GPUStatisticsReading()> gpuSampler;
        // The system's uptime, as a reading of the monotonic clock.
        std::function<platform::MonotonicTime()> uptime;
    };

    SystemMetricsStore(platform::RunLoop& runLoop, const platform::Clock& clock, std::uint64_t physicalMemoryBytes,
                       Sources sources);
    SystemMetricsStore(const SystemMetricsStore&) = delete;
    SystemMetricsStore& operator=(const SystemMetricsStore&) = delete;

    const platform::Published<std::vector<SystemMetricSample>>& samples() const { return samples_; }
    platform::Published<std::vector<SystemMetricSample>>& samples() { return samples_; }
    std::uint64_t physicalMemoryBytes() const { return physicalMemoryBytes_; }

    // Adds a viewer; the first takes a sample at once and starts the timer.
    void start();
    // Removes a viewer; the last (or a stop while stopped) ends sampling and
    // forgets every sample.
    void stop();
    void takeSample();

    bool isSampling() const { return running_.has_value(); }
    int viewerCount() const { return running_ ? running_->viewers : 0; }

private:
    struct Running {
        int viewers = 1;
        platform::TimerHandle timer;
    };
    struct GPUReference {
        std::optional<std::uint64_t> nanoseconds;
        platform::MonotonicTime uptime{};
    };

    platform::RunLoop& runLoop_;
    const platform::Clock& clock_;
    std::uint64_t physicalMemoryBytes_;
    Sources sources_;
    platform::Published<std::vector<SystemMetricSample>> samples_;
    std::optional<GPUReference> previousGPUReading_;
    std::uint64_t nextSampleID_ = 0;
    std::optional<Running> running_;
    platform::Lifetime lifetime_;  // last: ends before the state its timer touches
};

}  // namespace dravel
