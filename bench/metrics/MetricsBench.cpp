// One system-metrics sample with this process's real figures (it runs every
// second while the performance pane is open), and one evaluation of the
// pane's derived values and sections over full stores.

#include "Dravel/metrics/ProcessResourceSampler.h"
#include "Dravel/metrics/SystemMetricsStore.h"
#include "Dravel/metrics/pane/PerformancePaneValues.h"
#include "Dravel/metrics/pane/PerformancePaneView.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/sim/SimGPURegistry.h"

#include <benchmark/benchmark.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

void BM_SystemMetricsSample(benchmark::State& state) {
    platform::SystemClock clock;
    platform::RunLoop loop(clock, 0);
    ProcessResourceSampler sampler(clock);
    SystemMetricsStore store(loop, clock, 16ull << 30,
                             {[&] { return sampler.sample(); }, [] { return GPUStatisticsReading{}; },
                              [&] { return clock.now(); }});
    for (int i = 0; i < 60; ++i) store.takeSample();  // a full window slides
    for (auto _ : state) store.takeSample();
}
BENCHMARK(BM_SystemMetricsSample);

void BM_GPUStatisticsRead(benchmark::State& state) {
    sim::SimGPURegistry registry;
    auto accelerator = registry.addAccelerator();
    accelerator->properties["PerformanceStatistics"] = sim::SimGPURegistry::dictionary(
        {{"Device Utilization %", {std::int64_t{40}}}, {"In use system memory", {std::int64_t{1} << 31}}});
    for (int pid = 800; pid < 830; ++pid) {
        auto client = accelerator->addChild();
        client->properties["IOUserClientCreator"] = {"pid " + std::to_string(pid) + ", app"};
        client->properties["AppUsage"] = sim::SimGPURegistry::array(
            {sim::SimGPURegistry::dictionary({{"accumulatedGPUTime", {std::int64_t{pid} * 1000}}})});
    }
    for (auto _ : state) benchmark::DoNotOptimize(GPUStatisticsReading::read(registry, 812));
}
BENCHMARK(BM_GPUStatisticsRead);

struct FullStores {
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 0};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    PerformanceMetricsStore performance{defaults};
    SuggestionQualityMetricsStore quality{defaults, clock};
    int n = 0;
    SystemMetricsStore system{loop, clock, 16ull << 30,
                              {[this] { return SystemResourceSample{10.0 + n++ % 50, 300ull << 20}; },
                               [this] { return GPUStatisticsReading{30, 1 << 30, std::uint64_t(n) * 100'000'000}; },
                               [this] { return clock.now(); }}};
    FullStores() {
        for (int i = 0; i < 60; ++i) system.takeSample();
        for (int i = 0; i < 100; ++i) performance.record("qwen2.5-coder-1.5b.gguf", 40 + i, clock.wallNow());
        for (const char* reason : {"lowConfidence", "scaffolding", "emptyGeneration", "echoesPrecedingText", "abandonedWord"})
            quality.recordSuppressed(reason);
        quality.recordShown(std::nullopt);
        quality.recordAccepted();
    }
};

void BM_PerformancePaneValues(benchmark::State& state) {
    FullStores stores;
    for (auto _ : state)
        benchmark::DoNotOptimize(PerformancePaneValues::make(stores.system.samples().get(),
                                                             stores.performance.entries().get(),
                                                             stores.quality.counters().get(), "en_US", "UTC"));
}
BENCHMARK(BM_PerformancePaneValues);

void BM_PerformancePaneSections(benchmark::State& state) {
    FullStores stores;
    PerformancePaneView pane(stores.settings, stores.performance, stores.quality, stores.system);
    for (auto _ : state) benchmark::DoNotOptimize(pane.sections());
}
BENCHMARK(BM_PerformancePaneSections);

}  // namespace
}  // namespace dravel
