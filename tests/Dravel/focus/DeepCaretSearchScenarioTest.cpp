#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace dravel {
namespace {

using namespace std::chrono_literals;

// A field whose own caret bounds are missing, with an inner element that
// reports the caret exactly: the resolver takes the deep road and reuses the
// walk for 0.1 s within one focus episode.
class DeepCaretSearchScenarioTest : public ::testing::Test {
protected:
    DeepCaretSearchScenarioTest() : desktop(clock), coordinates(desktop.screenList()) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
        app = &desktop.launch({"com.example.editor", "Editor", {}});
        auto& window = app->addWindow("Doc", Rect(0, 0, 1000, 800));
        outer = *desktop.load(window, nlohmann::json::parse(R"({"role": "AXTextArea", "frame": [100, 100, 600, 300],
            "caretBounds": "missing", "value": "abc", "selection": [3, 0],
            "children": [{"role": "AXGroup", "frame": [100, 100, 600, 300], "children": [
                {"role": "AXTextArea", "frame": [110, 110, 500, 40], "value": "inner", "selection": [5, 0]}]}]})"));
        inner = outer->children().front()->children().front().get();
        resolver = std::make_unique<FocusSnapshotResolver>(desktop.accessibility(), coordinates, fonts, clock);
    }
    FocusSnapshot resolve(std::uint64_t sequence) {
        AXUIElement focused(desktop.accessibility(),
                            static_cast<sim::SimAccessibility&>(desktop.accessibility()).reference(*outer));
        return resolver->resolveSnapshot(focused, {app->processIdentifier(), "com.example.editor", "Editor"}, sequence);
    }
    // Selection reads of the inner element: only the deep walk makes them.
    std::size_t innerReads() const {
        return desktop.callCount(sim::SimCallFilter{std::nullopt, inner->id(), "AXSelectedTextRange"});
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    std::unique_ptr<FocusSnapshotResolver> resolver;
    sim::SimApplication* app = nullptr;
    sim::SimElement* outer = nullptr;
    sim::SimElement* inner = nullptr;
};

TEST_F(DeepCaretSearchScenarioTest, InnerCaretWinsAndTheWalkIsRationedPerEpisode) {
    const auto first = resolve(1);
    ASSERT_TRUE(first.context) << first.capability.reason;
    EXPECT_EQ(first.context->caretSource, "exact deep (previous-character)");
    EXPECT_EQ(first.context->caretQuality, CaretGeometryQuality::exact);
    // The text still comes from the focused field, the caret from inside it.
    EXPECT_EQ(first.context->precedingText, "abc");
    EXPECT_GT(first.context->caretRect.minX(), 110);
    EXPECT_EQ(innerReads(), 1u);

    clock.advance(50ms);  // within 0.1 s: the last walk answers
    EXPECT_EQ(resolve(1).context->caretRect, first.context->caretRect);
    EXPECT_EQ(innerReads(), 1u);

    clock.advance(60ms);  // 0.11 s after the walk
    resolve(1);
    EXPECT_EQ(innerReads(), 2u);

    resolve(2);  // a new focus episode walks at once
    EXPECT_EQ(innerReads(), 3u);

    // The inner caret moves: the next walk follows it.
    inner->setSelection({2, 0});
    clock.advance(150ms);
    const auto moved = resolve(2);
    ASSERT_TRUE(moved.context);
    EXPECT_LT(moved.context->caretRect.minX(), first.context->caretRect.minX());
}

TEST_F(DeepCaretSearchScenarioTest, WithoutAnInnerCaretTheFieldEstimateStays) {
    inner->text->caretBounds = sim::CaretBoundsQuirk::nonFinite;
    const auto s = resolve(1);
    ASSERT_TRUE(s.context) << s.capability.reason;
    EXPECT_NE(s.context->caretSource.find("primary-fallback"), std::string::npos) << s.context->caretSource;
    EXPECT_NE(s.context->caretQuality, CaretGeometryQuality::exact);
    EXPECT_EQ(innerReads(), 1u);
}

}  // namespace
}  // namespace dravel
