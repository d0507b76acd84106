#include "Dravel/metrics/SystemMetricsStore.h"

#include <algorithm>

namespace dravel {

SystemMetricsStore::SystemMetricsStore(platform::RunLoop& runLoop, const platform::Clock& clock,
                                       std::uint64_t physicalMemoryBytes, Sources sources)
    : runLoop_(runLoop), clock_(clock), physicalMemoryBytes_(physicalMemoryBytes), sources_(std::move(sources)) {}

void SystemMetricsStore::start() {
    if (running_) {
        ++running_->viewers;
        return;
    }
    takeSample();
    running_ = Running{1, runLoop_.scheduleRepeating(kSampleInterval, lifetime_, [this] { takeSample(); })};
}

void SystemMetricsStore::stop() {
    if (running_ && running_->viewers != 1) {
        --running_->viewers;
        return;
    }
    running_.reset();  // cancels the timer
    samples_.set({});
    nextSampleID_ = 0;
    previousGPUReading_.reset();
}

void SystemMetricsStore::takeSample() {
    const SystemResourceSample resources = sources_.sampler ? sources_.sampler() : SystemResourceSample{};
    const GPUStatisticsReading gpu = sources_.gpuSampler ? sources_.gpuSampler() : GPUStatisticsReading{};
    const platform::MonotonicTime now = sources_.uptime ? sources_.uptime() : platform::MonotonicTime{};

    std::optional<double> gpuPercent;
    if (previousGPUReading_ && previousGPUReading_->nanoseconds && gpu.processGPUTimeNanoseconds &&
        *gpu.processGPUTimeNanoseconds >= *previousGPUReading_->nanoseconds) {
        const double elapsed = platform::secondsOf(now - previousGPUReading_->uptime);
        if (elapsed > 0) {
            const double busy =
                static_cast<double>(*gpu.processGPUTimeNanoseconds - *previousGPUReading_->nanoseconds) / 1e9;
            gpuPercent = std::min(busy / elapsed * 100.0, 100.0);
        }
    }
    previousGPUReading_ = GPUReference{gpu.processGPUTimeNanoseconds, now};

    SystemMetricSample sample{nextSampleID_++,     clock_.wallNow(), resources.cpuPercent, resources.footprintBytes,
                              gpuPercent,          gpu.deviceUtilizationPercent,        gpu.inUseMemoryBytes};
    std::vector<SystemMetricSample> next;
    const auto& current = samples_.get();
    const std::size_t keep = std::min(current.size(), kMaximumSamples - 1);
    next.reserve(keep + 1);
    next.insert(next.end(), current.end() - static_cast<std::ptrdiff_t>(keep), current.end());
    next.push_back(sample);
    samples_.set(std::move(next));
}

}  // namespace dravel
