#include "Dravel/app/DravelAppEnvironment.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <cmath>
#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// The settings window of the whole application shows the Performance pane
// over the application's own metric stores: its sampler runs while the pane
// is on screen, and the figures it shows follow the stores.
class SettingsPerformancePaneTest : public SettingsWindowFixture {
protected:
    DravelAppEnvironment& environment() { return delegate->environment(); }
    SystemMetricsStore& system() { return environment().systemMetricsStore(); }

    // Draws the window, keeps the picture for a person to look at, and
    // checks that every text on screen has ink.
    void render(const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(window(), 1);
        ASSERT_TRUE(bitmap);
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / (name + ".png")));
        for (const NodeRef& t : inspect.findAll(window(), Query::ofKind(NodeKind::text))) {
            if (t.text().size() < 2 || t.isHidden() || t.frame().isNull()) continue;
            const auto area = platform::ui::testing::areaInWindowPicture(window(), t.frame(), 1, *bitmap);
            if (area.width() <= 0 || area.height() <= 0) continue;  // scrolled out of the window
            EXPECT_GT(platform::ui::testing::inkPixels(*bitmap, area,
                                                       platform::ui::testing::commonColour(*bitmap, area)),
                      0)
                << name << ": " << t.text();
        }
    }
};

TEST_F(SettingsPerformancePaneTest, ShowsLiveFiguresWhileItIsOnScreen) {
    settings().setPerformanceTrackingEnabled(true);
    auto& requests = environment().performanceMetricsStore();
    for (int i = 0; i < 12; ++i)
        requests.record(i % 2 ? "qwen2.5-coder-1.5b-instruct-q4_k_m.gguf" : "llama-3.2-1b.gguf", 80 + i * 23,
                        clock.wallNow() + std::chrono::seconds(i * 7));
    auto& quality = environment().qualityMetricsStore();
    quality.recordGenerated();
    quality.recordGenerated();
    quality.recordShown(std::nullopt);
    quality.recordShown(std::nullopt);
    quality.recordAccepted();
    quality.recordSuppressed("lowConfidence");

    open();
    window().setContentRect(Rect(10, 10, 1060, 1400));
    ui.flush();
    EXPECT_FALSE(system().isSampling());
    ASSERT_TRUE(pick(SettingsCategory::performance));
    EXPECT_FALSE(find(Query::withText("Performance settings are not part of this build.")));

    // The first sample comes at once, then one a second.
    EXPECT_TRUE(system().isSampling());
    EXPECT_EQ(system().samples()->size(), 1u);
    ui.advance(5s);
    EXPECT_EQ(system().samples()->size(), 6u);
    // Every chart has figures; this machine reports no GPU share of ours.
    EXPECT_FALSE(find(Query::withText("Collecting\u2026")));
    EXPECT_TRUE(find(Query::withText("No GPU readings for Dravel")));
    const auto footprint = system().samples()->back().footprintBytes;
    EXPECT_GT(footprint, 0u);
    EXPECT_TRUE(find(Query::withText(std::to_string(static_cast<long>(
                                         std::lround(static_cast<double>(footprint) / 1'048'576.0))) +
                                     " MB")));
    EXPECT_TRUE(find(Query::withText("Recent Requests (12 of 100)")));
    EXPECT_TRUE(find(Query::withText("1 (50%)")));
    EXPECT_TRUE(find(Query::withText("Withheld (1)")));
    render("settings-performance");

    // A request recorded while the pane is open shows at once.
    requests.record("phi-3-mini.gguf", 412, clock.wallNow());
    ui.flush();
    EXPECT_TRUE(find(Query::withText("Recent Requests (13 of 100)")));
    EXPECT_TRUE(find(Query::withText("412 ms")));

    // Another category ends the sampling and forgets the samples.
    ASSERT_TRUE(pick(SettingsCategory::general));
    EXPECT_FALSE(system().isSampling());
    EXPECT_TRUE(system().samples()->empty());
    ASSERT_TRUE(pick(SettingsCategory::performance));
    EXPECT_TRUE(system().isSampling());
    window().close();
    ui.flush();
    EXPECT_FALSE(system().isSampling());
}

}  // namespace
}  // namespace dravel
