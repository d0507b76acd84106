// KTextEditor's character boxes (KWrite 22.12, KDE Frameworks 5.103, Qt
// 5.15): "The weather is " on the first line of a view at 45,454 whose line
// numbers' border stands at 6,454, 39 pixels wide; its lines 17 pixels
// apart, its characters 7.8 apart, drawn from x 45.

#include "Platform/atspi/AtspiFlatBoxPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace dravel::platform {
namespace {

TEST(AtspiFlatBoxPlacementTest, AFlatBoxStandsWhereTheViewDrawsItsCharacter) {
    struct Case {
        const char* name;
        AtspiToolkitBox given;
        std::optional<Rect> placed;  // with the border and a line of 17
    };
    const Case cases[] = {
        {"inside the line: the step to the next character, no height", {84, 454, 7, 0}, Rect(45, 454, 7, 17)},
        {"the line's last character: measured to nowhere", {201, 454, -157, -1}, Rect(162, 454, 0, 17)},
        {"the second line's last", {99, 471, -55, -18}, Rect(60, 471, 0, 17)},
        {"an empty first line's end", {84, 454, -1, -1}, Rect(45, 454, 0, 17)},
        // Out of view (or past the text): an empty box at the view's corner.
        {"out of view", {44, 453, 0, 0}, std::nullopt},
        // Every other toolkit's boxes have a height.
        {"a box with a height", {84, 454, 8, 17}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtspiFlatBoxPlacement::isFlat(c.given), c.placed.has_value());
        if (c.placed) {
            EXPECT_EQ(AtspiFlatBoxPlacement::placed(c.given, 39, 17), *c.placed);
        }
    }
}

TEST(AtspiFlatBoxPlacementTest, ALinesHeightIsTheLeastStepToTheLinesAroundIt) {
    struct Case {
        const char* name;
        double y;
        std::vector<double> others;
        std::optional<double> step;
    };
    const Case cases[] = {
        {"the line below", 454, {471}, 17},
        {"above and below, the line above wrapping over two", 488, {454, 505}, 17},
        {"its own paragraph's start two lines up", 488, {454}, 34},
        {"all on one line", 454, {454, 454}, std::nullopt},
        {"nothing else", 454, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiFlatBoxPlacement::lineStep(c.y, c.others), c.step) << c.name;
}

// A one-line text shows no step: the line of the desktop's fixed-width face
// (DejaVu Sans Mono) at the size whose characters advance by what the boxes
// say, as Qt rounds a line: KWrite's 17 at its 7.8 pixels.
TEST(AtspiFlatBoxPlacementTest, AOneLineTextIsAsHighAsTheFixedWidthFacesLine) {
    EXPECT_EQ(AtspiFlatBoxPlacement::fixedWidthLineHeight(7.8), 17);
    const auto larger = AtspiFlatBoxPlacement::fixedWidthLineHeight(12);
    ASSERT_TRUE(larger);
    EXPECT_GE(*larger, 22);
    EXPECT_LE(*larger, 28);
    EXPECT_EQ(AtspiFlatBoxPlacement::fixedWidthLineHeight(0), std::nullopt);
    EXPECT_EQ(AtspiFlatBoxPlacement::fixedWidthLineHeight(-3), std::nullopt);
}

}  // namespace
}  // namespace dravel::platform
