#include "Platform/foundation/Geometry.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(RectTest, NullEmptyAndStandardised) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(Rect(1, 1, 0, 5).isEmpty());
    EXPECT_FALSE(Rect(1, 1, 2, 5).isEmpty());
    const Rect negative(10, 10, -4, -6);
    EXPECT_EQ(negative.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(negative.minX(), 6);
    EXPECT_EQ(negative.maxY(), 10);
    EXPECT_EQ(negative.width(), 4);
    EXPECT_FALSE(Rect(0, 0, std::nan(""), 1).isFinite());
}

TEST(RectTest, IntersectionAndUnion) {
    struct Case {
        Rect a, b, intersection;
    };
    const Case cases[] = {
        {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5)},
        {Rect(0, 0, 10, 10), Rect(10, 0, 5, 5), Rect(10, 0, 0, 5)},  // touching: empty, not null
        {Rect(0, 0, 10, 10), Rect(20, 20, 1, 1), Rect::null()},
        {Rect(10, 10, -10, -10), Rect(2, 2, 2, 2), Rect(2, 2, 2, 2)},
        {Rect::null(), Rect(0, 0, 1, 1), Rect::null()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.b.intersection(c.a), c.intersection);
        EXPECT_EQ(c.a.intersects(c.b), !c.intersection.isNull());
    }
    EXPECT_EQ(Rect(0, 0, 1, 1).united(Rect(5, 5, 1, 1)), Rect(0, 0, 6, 6));
    EXPECT_EQ(Rect::null().united(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Point{0, 0}));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Point{10, 5}));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(2, 2, 8, 8)));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
}

TEST(TextRangeTest, EndAndContains) {
    const TextRange r{3, 2};
    EXPECT_EQ(r.end(), 5);
    EXPECT_TRUE(r.contains(3));
    EXPECT_FALSE(r.contains(5));
    EXPECT_FALSE((TextRange{3, 0}).contains(3));
}

}  // namespace
}  // namespace dravel::platform
