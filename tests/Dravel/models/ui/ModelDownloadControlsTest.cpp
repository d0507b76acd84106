#include "Dravel/models/ui/ModelDownloadActionButton.h"
#include "Dravel/models/ui/ModelDownloadProgressBar.h"
#include "Dravel/models/ui/ModelDownloadTransferControls.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace dravel {
namespace {

using namespace platform::ui;
using DownloadState = ModelDownloadState;

enum class Shows { get, retry, installedMark, transferControls };

struct ControlCase {
    const char* name;
    DownloadState state;
    bool installed;
    Shows shows;
    const char* percent;  // the percentage label, if any
    bool spinner;         // instead of the percentage
    std::optional<double> bar;  // the bar's value; none: indeterminate
    Color barTint;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<ControlCase> controlCases() {
    return {
        {"downloading an eighth", DownloadState::downloading(0.125, "2.0 MB/s", "1m 2s"), false, Shows::transferControls, "13%",
         false, 0.125, Color::blue_()},
        {"downloading almost nothing", DownloadState::downloading(0.004), false, Shows::transferControls, "0%", false, 0.004,
         Color::blue_()},
        {"downloading almost all", DownloadState::downloading(0.996), false, Shows::transferControls, "100%", false, 0.996,
         Color::blue_()},
        {"downloading past the end", DownloadState::downloading(1.3), false, Shows::transferControls, "130%", false, 1.0,
         Color::blue_()},
        {"downloading below zero", DownloadState::downloading(-0.2), false, Shows::transferControls, "-20%", false, 0.0,
         Color::blue_()},
        {"downloading, total unknown", DownloadState::downloading(std::nullopt, "1 MB/s"), false, Shows::transferControls,
         nullptr, true, std::nullopt, Color::blue_()},
        {"downloading, fraction not a number", DownloadState::downloading(nan), false, Shows::transferControls, nullptr, true,
         std::nullopt, Color::blue_()},
        {"downloading over an installed file", DownloadState::downloading(0.5), true, Shows::transferControls, "50%", false,
         0.5, Color::blue_()},
        {"paused at 42%", DownloadState::paused(0.42), false, Shows::transferControls, "42%", false, 0.42, Color::secondary()},
        {"paused, total unknown", DownloadState::paused(std::nullopt), false, Shows::transferControls, nullptr, false, 0.0,
         Color::secondary()},
        {"failed", DownloadState::failed("Model download failed with status code 404."), false, Shows::retry, nullptr, false,
         std::nullopt, Color::blue_()},
        {"failed over an installed file", DownloadState::failed("Disk full"), true, Shows::installedMark, nullptr, false,
         std::nullopt, Color::blue_()},
        {"idle", DownloadState::idle(), false, Shows::get, nullptr, false, std::nullopt, Color::blue_()},
        {"idle with the file installed", DownloadState::idle(), true, Shows::installedMark, nullptr, false, std::nullopt,
         Color::blue_()},
        {"downloaded", DownloadState::downloaded(), false, Shows::installedMark, nullptr, false, std::nullopt, Color::blue_()},
    };
}

class ModelDownloadControlsTest : public platform::ui::testing::UITestBase {
protected:
    int downloads = 0, pauses = 0, cancels = 0;

    // Every case as one row of a model list: name, action control, bar.
    Node gallery(const std::vector<ControlCase>& cases) {
        std::vector<Node> rows;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            Node top = HStack(HStackProps{VerticalAlignment::center, 10},
                              VStack(VStackProps{HorizontalAlignment::leading, 1},
                                     Text(c.name).font(Font::system(12, FontWeight::medium)),
                                     Text(c.state.statusText()).font(Font::system(11)).foregroundStyle(Paint::secondary())),
                              Spacer(0),
                              ModelDownloadActionButton{c.state, c.installed, [this] { ++downloads; },
                                                        [this] { ++pauses; }, [this] { ++cancels; }}
                                  .body());
            rows.push_back(VStack(VStackProps{HorizontalAlignment::leading, 6}, std::move(top),
                                  ModelDownloadProgressBar{c.state}.body())
                               .accessibilityIdentifier("case." + std::to_string(i)));
        }
        return VStack(VStackProps{HorizontalAlignment::leading, 12}, std::move(rows)).padding(16);
    }

    void picture(Window& window, const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(window, 2);
        ASSERT_TRUE(bitmap.has_value());
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
    }
};

TEST_F(ModelDownloadControlsTest, EachStateShowsItsControlsAndBar) {
    const auto cases = controlCases();
    auto window = show(gallery(cases), Rect(0, 0, 420, 1040));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        NodeRef row = must(Query::id("case." + std::to_string(i)));
        auto button = row.find(Query::ofType("ModelDownloadActionButton"));
        ASSERT_TRUE(button);
        const bool get = button->find(Query::withText("Get")).has_value();
        const bool retry = button->find(Query{.text = "Retry", .symbol = "arrow.counterclockwise"}).has_value();
        auto mark = button->find(Query::withSymbol("checkmark.circle.fill"));
        auto pause = button->find(Query::withText("Pause download"));
        auto resume = button->find(Query::withText("Resume download"));
        auto cancel = button->find(Query::withText("Cancel download"));
        EXPECT_EQ(get, c.shows == Shows::get);
        EXPECT_EQ(retry, c.shows == Shows::retry);
        EXPECT_EQ(mark.has_value(), c.shows == Shows::installedMark);
        if (mark) {
            EXPECT_EQ(mark->foreground(), resolve(Color::green_(), ColorScheme::light));
        }
        const bool running = c.state.kind == DownloadState::Kind::downloading;
        EXPECT_EQ(pause.has_value(), c.shows == Shows::transferControls && running);
        EXPECT_EQ(resume.has_value(), c.shows == Shows::transferControls && !running);
        EXPECT_EQ(cancel.has_value(), c.shows == Shows::transferControls);
        for (const auto& [found, text] : {std::pair{cancel, "Cancel download"}, std::pair{pause, "Pause download"},
                                          std::pair{resume, "Resume download"}}) {
            if (found) {
                EXPECT_EQ(found->helpText(), text);
            }
        }

        auto controls = button->find(Query::ofType("ModelDownloadTransferControls"));
        auto spinner = controls ? controls->find(Query::ofKind(NodeKind::progress)) : std::nullopt;
        EXPECT_EQ(spinner.has_value(), c.spinner);
        if (c.percent) {
            ASSERT_TRUE(controls);
            auto label = controls->find(Query::withText(c.percent));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->foreground(), resolve(running ? Color::blue_() : Color::secondary(), ColorScheme::light));
            EXPECT_NEAR(label->frame().width(), 40, 0.5);
        }

        auto bar = row.find(Query::ofType("ModelDownloadProgressBar"))->find(Query::ofKind(NodeKind::progress));
        ASSERT_TRUE(bar);
        ASSERT_EQ(bar->node()->fraction.has_value(), c.bar.has_value());
        if (c.bar) {
            EXPECT_NEAR(bar->value(), *c.bar, 1e-9);
        }
        EXPECT_EQ(bar->node()->resolved.tint, c.barTint);
    }
    picture(*window, "model-download-controls-light.png");
    ui.setColorScheme(ColorScheme::dark);
    ui.flush();
    picture(*window, "model-download-controls-dark.png");
}

TEST_F(ModelDownloadControlsTest, ButtonsCallTheirActionsAndResumeIsADownload) {
    struct Click {
        DownloadState state;
        bool installed;
        Query control;
        int downloads, pauses, cancels;
    } clicks[] = {
        {DownloadState::idle(), false, Query::withText("Get"), 1, 0, 0},
        {DownloadState::failed("x"), false, Query::withText("Retry"), 1, 0, 0},
        {DownloadState::paused(0.3), false, Query::withText("Resume download"), 1, 0, 0},
        {DownloadState::paused(0.3), true, Query::withText("Cancel download"), 0, 0, 1},
        {DownloadState::downloading(0.3), false, Query::withText("Pause download"), 0, 1, 0},
        {DownloadState::downloading(std::nullopt), false, Query::withText("Cancel download"), 0, 0, 1},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.state.statusText());
        downloads = pauses = cancels = 0;
        auto window = show(ModelDownloadActionButton{c.state, c.installed, [this] { ++downloads; },
                                                     [this] { ++pauses; }, [this] { ++cancels; }}
                               .body());
        ASSERT_TRUE(must(c.control).click());
        EXPECT_EQ(downloads, c.downloads);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(cancels, c.cancels);
    }
    // The installed mark is no button.
    auto window = show(ModelDownloadActionButton{DownloadState::downloaded(), true, [this] { ++downloads; }, {}, {}}.body());
    downloads = 0;
    (void)must(Query::withSymbol("checkmark.circle.fill")).click();
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(inspect.findAll(Query::withRole(Role::button)).empty());
}

TEST(ModelDownloadTransferControlsTest, PercentageOfAFraction) {
    struct Case {
        std::optional<double> fraction;
        std::optional<std::string> text;
    } cases[] = {{0.125, "13%"}, {0.004, "0%"}, {0.996, "100%"}, {0.005, "1%"}, {1.0, "100%"},
                 {std::nullopt, std::nullopt}, {nan, std::nullopt},
                 {std::numeric_limits<double>::infinity(), std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ModelDownloadTransferControls::percentageText(c.fraction), c.text) << c.fraction.value_or(-1);
}

}  // namespace
}  // namespace dravel
