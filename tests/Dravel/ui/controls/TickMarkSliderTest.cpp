#include "Dravel/ui/controls/TickMarkSlider.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace dravel::ui {
namespace {

using namespace platform::ui;
using platform::Rect;

TEST(TickMarkSliderCountTest, CountsTicksFromRangeAndStep) {
    struct Case {
        double lower, upper, step;
        std::int64_t count;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {0, 1, 0.25, 5}, {0, 1, 0.3, 4},  {0.3, 1.0, 0.1, 8}, {0, 10, 4, 4},  // 2.5 rounds away from zero
        {0, 1, 0, 2},    {0, 1, -1, 2},   {0, 1, nan, 2},     {5, 5, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickMarkSlider::tickCount(c.lower, c.upper, c.step), c.count)
            << c.lower << ".." << c.upper << " by " << c.step;
}

TEST(TickMarkSliderCountTest, SpreadsTicksEvenlyRatherThanAtMultiplesOfTheStep) {
    const auto ticks = TickMarkSlider::tickValues(0, 1, 0.3);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(ticks[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(ticks[2], 2.0 / 3);
    EXPECT_EQ(ticks.back(), 1.0);
    EXPECT_EQ(TickMarkSlider::tickValues(2, 8, 0), (std::vector<double>{2, 8}));
}

class TickMarkSliderTest : public platform::ui::testing::UITestBase {
protected:
    platform::Published<double> value{0.0};
    platform::Published<double> upper{1.0};
    platform::Published<double> step{0.3};
    std::vector<double> written;

    std::unique_ptr<Window> showSlider() {
        return show(View("Parent",
                         [this](ViewContext& ctx) {
                             const double v = ctx.read(value);
                             return TickMarkSlider{Binding<double>{[v] { return v; },
                                                                   [this](const double& x) {
                                                                       written.push_back(x);
                                                                       value.set(x);
                                                                   }},
                                                   0, ctx.read(upper), ctx.read(step)}
                                 .body()
                                 .frame(200, std::nullopt);
                         }),
                    Rect(0, 0, 220, 60));
    }
    NodeRef slider() { return must(Query::withRole(Role::slider)); }
};

TEST_F(TickMarkSliderTest, TheKnobStopsOnlyOnTicks) {
    auto w = showSlider();
    struct Case {
        double dragTo, expected;
    };
    for (auto c : {Case{0.3, 1.0 / 3}, Case{0.9, 1.0}, Case{0.6, 2.0 / 3}, Case{-4, 0}, Case{0.1, 0}}) {
        ASSERT_TRUE(slider().setValue(c.dragTo));
        EXPECT_NEAR(value.get(), c.expected, 1e-12) << c.dragTo;
        EXPECT_NEAR(slider().value(), c.expected, 1e-12) << c.dragTo;
    }
    EXPECT_EQ(slider().node()->resolved.controlSize, ControlSize::small);
}

TEST_F(TickMarkSliderTest, ARangeOrStepChangeUpdatesTheSameSliderAndOutsideChangesMoveTheKnob) {
    auto w = showSlider();
    const NodeRef before = slider();
    EXPECT_EQ(before.node()->behavior->ticks.size(), 4u);

    upper.set(2.0);
    step.set(0.5);
    ui.flush();
    ASSERT_TRUE(before.exists());  // the same slider, not a new one
    EXPECT_EQ(before.node()->upper, 2.0);
    EXPECT_EQ(before.node()->behavior->ticks, (std::vector<double>{0, 0.5, 1, 1.5, 2}));

    step.set(0);
    ui.flush();
    EXPECT_EQ(before.node()->behavior->ticks, (std::vector<double>{0, 2}));

    value.set(1.5);
    ui.flush();
    EXPECT_EQ(before.value(), 1.5);
    EXPECT_TRUE(written.empty());  // the outside change is not written back
}

TEST_F(TickMarkSliderTest, RendersToPNG) {
    value.set(1.0 / 3);
    auto w = showSlider();
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "tick-mark-slider.png"));
}

}  // namespace
}  // namespace dravel::ui
