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

TEST(TagFlowLayoutTest, MeasuringReportsTheProposedWidthOrForAnOpenOfferTheWidestRow) {
    const TagFlowLayout layout{10};
    const std::vector<Size> chips{{40, 20}, {70, 20}};
    struct Case {
        const char* name;
        std::optional<double> proposal;
        std::vector<Size> sizes;
        Size expected;
    };
    const std::vector<Case> cases{
        {"a finite offer is reported as given", 300, chips, {300, 20}},
        {"no children: the offer and no height", 300, {}, {300, 0}},
        // An ideal-size query stacks the chips; the widest one is the width.
        {"an unspecified offer", std::nullopt, chips, {70, 50}},
        // An infinite offer keeps one row; that row is the width.
        {"an infinite offer", inf, chips, {120, 20}},
        {"no children, unspecified", std::nullopt, {}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout.sizeThatFits(c.proposal, c.sizes), c.expected) << c.name;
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
