#include "Dravel/metrics/pane/PerformancePaneView.h"

#include "Dravel/metrics/pane/PerformancePaneValues.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>
#include <set>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using Counters = SuggestionQualityMetricsStore::Counters;

SystemMetricSample sample(std::uint64_t id, double cpu, double mib, std::optional<double> gpu) {
    SystemMetricSample s;
    s.id = id;
    s.timestamp = platform::WallTime(std::chrono::seconds(1'767'225'600 + id));
    s.cpuPercent = cpu;
    s.footprintBytes = static_cast<std::uint64_t>(mib * 1'048'576.0);
    s.gpuPercent = gpu;
    return s;
}

TEST(PerformancePaneValuesTest, DerivedValues) {
    auto empty = PerformancePaneValues::make({}, {}, {}, "en_US", "UTC");
    EXPECT_EQ(empty.cpuValueLabel, "\u2014");
    EXPECT_EQ(empty.memoryDomainUpper, 128);
    EXPECT_EQ(empty.gpuEmptyMessage, "Collecting\u2026");
    EXPECT_EQ(empty.allAppsGPUSummary, "All apps: GPU \u2014 \u00b7 GPU memory in use \u2014");
    EXPECT_EQ(empty.qualityTitle, "Suggestion Quality");
    EXPECT_EQ(empty.recentRequestsTitle, "Recent Requests");

    std::vector<SystemMetricSample> samples = {sample(0, 60, 90, 5), sample(1, 250, 40, std::nullopt),
                                               sample(2, 12.4, 90, 7), sample(3, 1, 90, 9)};
    samples.back().deviceGPUPercent = 41.6;
    samples.back().gpuMemoryBytes = 1'610'612'736;  // 1.5 GiB
    Counters counters;
    counters.firstRecordedAt = platform::WallTime(std::chrono::seconds(1'797'292'800));  // 2026-12-15
    auto v = PerformancePaneValues::make(samples, {}, counters, "en_US", "UTC");
    EXPECT_DOUBLE_EQ(v.cpuDomainUpper, 300);
    EXPECT_EQ(v.cpuValueLabel, "1%");
    EXPECT_EQ(v.memoryDomainUpper, 128);
    EXPECT_EQ(v.memoryValueLabel, "90 MB");
    ASSERT_EQ(v.gpuPoints.size(), 3u);
    EXPECT_EQ(v.gpuPoints[0].segment, 0);
    EXPECT_EQ(v.gpuPoints[1].segment, 1);  // a gap after the missing reading
    EXPECT_EQ(v.gpuPoints[2].id, "3");
    EXPECT_EQ(v.gpuValueLabel, "9%");
    EXPECT_EQ(v.gpuEmptyMessage, "No GPU readings for Dravel");
    EXPECT_EQ(v.allAppsGPUSummary, "All apps: GPU 42% \u00b7 GPU memory in use 1.5 GB");
    EXPECT_EQ(v.qualityTitle, "Suggestion Quality (since Dec 15, 2026)");
}

TEST(PerformancePaneValuesTest, AcceptanceRateNeverExceedsAHundredPercent) {
    struct Case {
        std::int64_t shown, accepted, acceptedShown;
        std::string expected;
    };
    const Case cases[] = {
        {3, 1, 1, "1 (33%)"}, {3, 2, 2, "2 (67%)"}, {8, 1, 1, "1 (13%)"},
        {0, 2, 0, "2"},       {4, 11, 4, "4 (100%)"}, {4, 11, 9, "4 (100%)"},
    };
    for (const auto& c : cases) {
        Counters counters;
        counters.shown = c.shown;
        counters.acceptedSuggestions = c.accepted;
        counters.acceptedShownSuggestions = c.acceptedShown;
        EXPECT_EQ(PerformancePaneValues::acceptedSummaryFor(counters), c.expected) << c.shown << "/" << c.accepted;
    }
    EXPECT_EQ(PerformancePaneValues::withheldBreakdownFor({{"e", 1}, {"d", 2}, {"c", 3}, {"b", 4}, {"a", 4}}),
              "a 4, b 4, c 3, d 2");
}

class PerformancePaneViewTest : public testing::UITestBase {
protected:
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    PerformanceMetricsStore performance{defaults};
    SuggestionQualityMetricsStore quality{defaults, clock};
    int sampleCount = 0;
    SystemMetricsStore system{loop, clock, 16ull << 30,
                              SystemMetricsStore::Sources{
                                  [this] {
                                      ++sampleCount;
                                      return SystemResourceSample{sampleCount % 7 == 0 ? 180.0 : 20.0 + sampleCount,
                                                                  (200ull + sampleCount) << 20};
                                  },
                                  [this] {
                                      // GPU time known except for a stretch in the middle.
                                      GPUStatisticsReading r{30, 2ull << 30, std::nullopt};
                                      if (sampleCount < 20 || sampleCount > 30)
                                          r.processGPUTimeNanoseconds = std::uint64_t(sampleCount) * 300'000'000;
                                      return r;
                                  },
                                  [this] { return clock.now(); }}};

    std::unique_ptr<Window> showPane() {
        return show(PerformancePaneView(settings, performance, quality, system).body(), Rect(0, 0, 560, 1300));
    }
    Bitmap picture(Window& window, const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(window, 1);
        EXPECT_TRUE(bitmap.has_value());
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
        return *bitmap;
    }
    int chartInk(Window& window, const Bitmap& bitmap, const std::string& identifier) {
        auto chart = must(Query::id(identifier)).find(Query::ofKind(NodeKind::chart));
        if (!chart) return 0;
        auto area = testing::areaInWindowPicture(window, chart->node()->rect, 1, bitmap);
        return testing::inkPixels(bitmap, area, testing::commonColour(bitmap, area));
    }
};

TEST_F(PerformancePaneViewTest, EmptyStoresShowPlaceholders) {
    settings.setPerformanceTrackingEnabled(false);
    auto window = showPane();
    EXPECT_EQ(system.viewerCount(), 1);  // appearing starts the sampler
    system.stop();
    system.start();
    system.stop();  // back to no samples while the pane stays
    ui.flush();
    auto bitmap = picture(*window, "performance-pane-empty.png");
    EXPECT_EQ(inspect.findAll(Query::withText("Collecting\u2026")).size(), 3u);
    EXPECT_TRUE(inspect.findAll(Query::ofKind(NodeKind::chart)).empty());
    EXPECT_TRUE(inspect.find(Query::withText(
        "Performance tracking is off. Enable the toggle above to start recording requests.")));
    EXPECT_TRUE(inspect.find(Query::withText("All apps: GPU \u2014 \u00b7 GPU memory in use \u2014")));
    EXPECT_FALSE(inspect.find(Query::withText("Reset")));
    EXPECT_FALSE(inspect.find(Query::withText("Clear")));
    EXPECT_GT(testing::expectShownTextsInked(inspect, *window, bitmap, 1), 0);
}

TEST_F(PerformancePaneViewTest, SparseStoresDrawTheSamplesSoFar) {
    auto window = showPane();
    clock.advance(1s);  // two samples
    quality.recordGenerated();
    quality.recordShown(std::nullopt);
    ui.flush();
    auto bitmap = picture(*window, "performance-pane-sparse.png");
    // The second sample has the first GPU share: one point each.
    EXPECT_EQ(inspect.findAll(Query::ofKind(NodeKind::chart)).size(), 3u);
    EXPECT_GT(chartInk(*window, bitmap, "settings.item.resourceUsage"), 50);
    EXPECT_FALSE(inspect.find(Query::withText("Collecting\u2026")));
    EXPECT_TRUE(inspect.find(Query::withText("Reset")));
    EXPECT_TRUE(inspect.find(Query::withText("No requests recorded yet. Trigger a suggestion to start populating this list.")) ||
                !settings.isPerformanceTrackingEnabled().get());
}

TEST_F(PerformancePaneViewTest, FullStoresChartEverything) {
    auto window = showPane();
    clock.advance(70s);  // sixty samples, a gap in the GPU readings
    for (int i = 0; i < 120; ++i)
        performance.record(i % 3 ? "qwen2.5-coder-1.5b-instruct-q4_k_m-with-a-very-long-name.gguf" : "Llama",
                           40 + (i * 37) % 400, clock.wallNow() + std::chrono::seconds(i * 5));
    quality.recordGenerated();
    quality.recordSuppressed("lowConfidence");
    quality.recordShown(std::nullopt);
    quality.recordAccepted();
    quality.recordAccepted();
    ui.flush();
    auto bitmap = picture(*window, "performance-pane-full.png");
    EXPECT_EQ(system.samples()->size(), 60u);
    EXPECT_EQ(inspect.findAll(Query::ofKind(NodeKind::chart)).size(), 4u);
    for (const char* id : {"settings.item.resourceUsage", "performance.memory", "performance.gpu", "settings.item.recentRequests"})
        EXPECT_GT(chartInk(*window, bitmap, id), 200) << id;
    EXPECT_TRUE(inspect.find(Query::withText("Recent Requests (100 of 100)")));
    EXPECT_TRUE(inspect.find(Query::withText("1 (100%)")));
    EXPECT_TRUE(inspect.find(Query::withText("Withheld (1)")));
    // GPU points fall into two segments around the missing readings.
    auto gpuChart = must(Query::id("performance.gpu")).find(Query::ofKind(NodeKind::chart));
    ASSERT_TRUE(gpuChart);
    std::set<long> series;
    for (const auto& mark : gpuChart->node()->behavior->marks) series.insert(mark.series);
    EXPECT_EQ(series.size(), 2u);

    must(Query::withText("Clear")).click();
    must(Query::withText("Reset")).click();
    ui.flush();
    EXPECT_TRUE(performance.entries()->empty());
    EXPECT_EQ(quality.counters().get(), Counters{});
    EXPECT_TRUE(inspect.find(Query::withText("Recent Requests")));

    window->close();
    ui.flush();
    EXPECT_FALSE(system.isSampling());  // leaving the screen stops the sampler
}

TEST_F(PerformancePaneViewTest, TheToggleWritesTheTrackingSetting) {
    auto window = showPane();
    const bool before = settings.isPerformanceTrackingEnabled().get();
    must(Query::ofKind(NodeKind::toggle)).toggle();
    EXPECT_EQ(settings.isPerformanceTrackingEnabled().get(), !before);
    EXPECT_EQ(defaults.boolValue("dravelPerformanceTrackingEnabled"), !before);
}

}  // namespace
}  // namespace dravel
