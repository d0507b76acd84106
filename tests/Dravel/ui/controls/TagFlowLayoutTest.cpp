#include "Dravel/ui/controls/TagFlowLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace dravel::ui {
namespace {

using platform::Rect;
using platform::Size;

constexpr double inf = std::numeric_limits<double>::infinity();

struct ArrangeCase {
    const char* name;
    std::vector<Size> sizes;
    double maxWidth;
    std::vector<Rect> frames;
    double height;
};

TEST(TagFlowLayoutTest, ArrangesRowsByTheWrappingRule) {
    const std::vector<ArrangeCase> cases{
        {"no children", {}, 300, {}, 0},
        {"fits on one row with exact gaps", {{50, 20}, {60, 20}}, 300, {{0, 0, 50, 20}, {60, 0, 60, 20}}, 20},
        {"wraps when the next chip would pass the edge",
         {{100, 20}, {100, 20}, {100, 20}},
         250,
         {{0, 0, 100, 20}, {110, 0, 100, 20}, {0, 30, 100, 20}},
         50},
        {"a chip ending exactly at the edge stays", {{100, 20}, {90, 20}}, 200, {{0, 0, 100, 20}, {110, 0, 90, 20}}, 20},
        {"an over-wide first chip overflows its own row",
         {{400, 20}, {30, 20}},
         300,
         {{0, 0, 400, 20}, {0, 30, 30, 20}},
         50},
        {"rows take their tallest chip, tops stay level",
         {{50, 20}, {50, 26}, {250, 20}},
         300,
         {{0, 0, 50, 20}, {60, 0, 50, 26}, {0, 36, 250, 20}},
         56},
        {"zero width stacks every chip after the first", {{40, 20}, {40, 20}}, 0, {{0, 0, 40, 20}, {0, 30, 40, 20}}, 50},
        {"infinite width keeps one row", {{500, 20}, {500, 20}}, inf, {{0, 0, 500, 20}, {510, 0, 500, 20}}, 20},
    };
    const TagFlowLayout layout{10};
    for (const auto& c : cases) {
        auto a = layout.arrange(c.sizes, c.maxWidth);
        EXPECT_EQ(a.frames.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < std::min(a.frames.size(), c.frames.size()); ++i) {
            EXPECT_EQ(a.frames[i].origin, c.frames[i].origin) << c.name << " #" << i;
            EXPECT_EQ(a.frames[i].size, c.frames[i].size) << c.name << " #" << i;
        }
        EXPECT_DOUBLE_EQ(a.height, c.height) << c.name;
    }
}

TEST(TagFlowLayoutTest, MeasuringReportsTheProposedWidthNotTheWidestRow) {
    const TagFlowLayout layout{10};
    const std::vector<Size> chips{{40, 20}, {40, 20}};
    EXPECT_EQ(layout.sizeThatFits(300, chips), (Size{300, 20}));
    // No children: the proposed width and no height.
    EXPECT_EQ(layout.sizeThatFits(300, {}), (Size{300, 0}));
    // An ideal-size query: zero width, one chip per row.
    EXPECT_EQ(layout.sizeThatFits(std::nullopt, chips), (Size{0, 50}));
    Size wide = layout.sizeThatFits(inf, chips);
    EXPECT_EQ(wide.width, inf);
    EXPECT_EQ(wide.height, 20);
}

TEST(TagFlowLayoutTest, PlacingOffsetsTheArrangementByTheBoundsOrigin) {
    const TagFlowLayout layout{10};
    auto frames = layout.placeSubviews(Rect(20, 40, 100, 200), std::vector<Size>{{60, 20}, {60, 24}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].origin, (platform::Point{20, 40}));
    EXPECT_EQ(frames[1].origin, (platform::Point{20, 70}));
}

}  // namespace
}  // namespace dravel::ui
