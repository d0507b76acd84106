#include "Dravel/metrics/SystemMetricsStore.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

// Scripted sources: each sample reads the next GPU time; uptime follows the
// manual clock.
struct Harness {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    std::vector<std::optional<std::uint64_t>> gpuTimes;
    std::size_t gpuIndex = 0;
    double cpu = 12.5;
    std::unique_ptr<SystemMetricsStore> store;

    Harness() {
        clock.attach(&runLoop);
        store = std::make_unique<SystemMetricsStore>(
            runLoop, clock, 16ull << 30,
            SystemMetricsStore::Sources{
                [this] { return SystemResourceSample{cpu, 90ull << 20}; },
                [this] {
                    GPUStatisticsReading r{55.0, 4096, std::nullopt};
                    if (gpuIndex < gpuTimes.size()) r.processGPUTimeNanoseconds = gpuTimes[gpuIndex];
                    ++gpuIndex;
                    return r;
                },
                [this] { return clock.now(); }});
    }
    ~Harness() {
        store.reset();
        clock.detach(&runLoop);
    }
    const std::vector<SystemMetricSample>& samples() const { return store->samples().get(); }
};

TEST(SystemMetricsStoreTest, SamplesAtOnceThenEverySecondWhileViewersWatch) {
    Harness h;
    h.store->start();
    ASSERT_EQ(h.samples().size(), 1u);
    EXPECT_EQ(h.samples()[0].id, 0u);
    EXPECT_EQ(h.samples()[0].cpuPercent, 12.5);
    EXPECT_EQ(h.samples()[0].footprintBytes, 90ull << 20);
    EXPECT_EQ(h.samples()[0].deviceGPUPercent, 55.0);
    EXPECT_EQ(h.samples()[0].gpuMemoryBytes, 4096u);
    EXPECT_EQ(h.samples()[0].timestamp, h.clock.wallNow());

    h.store->start();  // a second viewer
    h.clock.advance(3s);
    EXPECT_EQ(h.samples().size(), 4u);
    h.store->stop();
    h.clock.advance(1s);
    EXPECT_EQ(h.samples().size(), 5u);
    EXPECT_EQ(h.store->viewerCount(), 1);

    h.store->stop();
    EXPECT_TRUE(h.samples().empty());
    EXPECT_FALSE(h.store->isSampling());
    h.clock.advance(5s);
    EXPECT_TRUE(h.samples().empty());

    h.store->start();  // begins again from id 0
    EXPECT_EQ(h.samples().back().id, 0u);
}

TEST(SystemMetricsStoreTest, StopWhileStoppedForgetsEverything) {
    Harness h;
    h.store->takeSample();
    h.store->takeSample();
    h.store->stop();
    EXPECT_TRUE(h.samples().empty());
    h.store->takeSample();
    EXPECT_EQ(h.samples().back().id, 0u);
    EXPECT_EQ(h.samples().back().gpuPercent, std::nullopt);
}

TEST(SystemMetricsStoreTest, GPUShareFromTheChangeOfProcessGPUTime) {
    Harness h;
    // ns at samples one second apart: first has no reference; 0.25 s busy;
    // unknown; known again but no known reference; time going backwards;
    // 2 s busy in 1 s is capped.
    h.gpuTimes = {1'000'000'000, 1'250'000'000, std::nullopt, 2'000'000'000, 1'500'000'000, 3'500'000'000};
    h.store->start();
    h.clock.advance(5s);
    ASSERT_EQ(h.samples().size(), 6u);
    const std::vector<std::optional<double>> expected = {std::nullopt, 25.0,         std::nullopt,
                                                         std::nullopt, std::nullopt, 100.0};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i])
            EXPECT_NEAR(h.samples()[i].gpuPercent.value_or(-1), *expected[i], 1e-9) << i;
        else
            EXPECT_EQ(h.samples()[i].gpuPercent, std::nullopt) << i;
    }
}

TEST(SystemMetricsStoreTest, KeepsTheNewestSixtySamples) {
    Harness h;
    h.store->start();
    h.clock.advance(60s);  // 61 samples
    ASSERT_EQ(h.samples().size(), 60u);
    EXPECT_EQ(h.samples().front().id, 1u);
    EXPECT_EQ(h.samples().back().id, 60u);
}

TEST(SystemMetricsStoreTest, DestroyingTheStoreEndsTheTimer) {
    Harness h;
    h.store->start();
    h.store.reset();
    h.clock.advance(3s);  // nothing runs against the gone store
    SUCCEED();
}

}  // namespace
}  // namespace dravel
