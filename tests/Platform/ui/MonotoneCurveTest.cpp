#include "Platform/ui/MonotoneCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravel::platform::ui {
namespace {

Point at(const CubicPiece& c, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c.from.x + b * c.control1.x + d * c.control2.x + e * c.to.x,
            a * c.from.y + b * c.control1.y + d * c.control2.y + e * c.to.y};
}

TEST(MonotoneCurveTest, PassesThroughEveryPointAndNeverOvershoots) {
    const std::vector<std::vector<Point>> series = {
        {{0, 0}, {1, 0}, {2, 100}, {3, 100}, {4, 0}},     // a step up and down
        {{0, 5}, {1, 6}, {2, 90}, {3, 91}, {4, 92}},       // a jump inside a rise
        {{0, 10}, {10, 10}, {11, 60}, {30, 12}, {31, 80}}, // uneven spacing
        {{0, 3}, {1, 7}},
    };
    for (const auto& points : series) {
        const auto pieces = monotoneCubicPieces(points);
        ASSERT_EQ(pieces.size(), points.size() - 1);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].from, points[i]);
            EXPECT_EQ(pieces[i].to, points[i + 1]);
            const double lo = std::min(points[i].y, points[i + 1].y), hi = std::max(points[i].y, points[i + 1].y);
            double previousX = points[i].x;
            for (int k = 1; k < 100; ++k) {
                const Point p = at(pieces[i], k / 100.0);
                EXPECT_GE(p.y, lo - 1e-9) << "piece " << i;
                EXPECT_LE(p.y, hi + 1e-9) << "piece " << i;
                EXPECT_GE(p.x, previousX);
                previousX = p.x;
            }
        }
        // Smooth joins: the tangent leaving a point continues the one arriving.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const double in = (pieces[i - 1].to.y - pieces[i - 1].control2.y) * (pieces[i].control1.x - pieces[i].from.x);
            const double out = (pieces[i].control1.y - pieces[i].from.y) * (pieces[i - 1].to.x - pieces[i - 1].control2.x);
            EXPECT_NEAR(in, out, 1e-6);
        }
    }
    EXPECT_TRUE(monotoneCubicPieces({{1, 1}}).empty());
}

}  // namespace
}  // namespace dravel::platform::ui
