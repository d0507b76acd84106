#include "Platform/ui/MonotoneCurve.h"

#include <cmath>

namespace dravel::platform::ui {

std::vector<CubicPiece> monotoneCubicPieces(const std::vector<Point>& points) {
    const std::size_t n = points.size();
    std::vector<CubicPiece> pieces;
    if (n < 2) return pieces;
    std::vector<double> slopes(n - 1), tangents(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x - points[i].x;
        slopes[i] = dx > 0 ? (points[i + 1].y - points[i].y) / dx : 0.0;
    }
    tangents[0] = slopes[0];
    tangents[n - 1] = slopes[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
        tangents[i] = slopes[i - 1] * slopes[i] <= 0 ? 0.0 : (slopes[i - 1] + slopes[i]) / 2;
    // Limits the tangents so that each piece stays within its end values.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (slopes[i] == 0) {
            tangents[i] = tangents[i + 1] = 0;
            continue;
        }
        const double a = tangents[i] / slopes[i], b = tangents[i + 1] / slopes[i];
        if (a < 0) tangents[i] = 0;
        if (b < 0) tangents[i + 1] = 0;
        const double h = a * a + b * b;
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            tangents[i] = t * a * slopes[i];
            tangents[i + 1] = t * b * slopes[i];
        }
    }
    pieces.reserve(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point p0 = points[i], p1 = points[i + 1];
        const double third = (p1.x - p0.x) / 3;
        if (third <= 0) {
            pieces.push_back({p0, p0, p1, p1});
            continue;
        }
        pieces.push_back({p0, Point{p0.x + third, p0.y + tangents[i] * third},
                          Point{p1.x - third, p1.y - tangents[i + 1] * third}, p1});
    }
    return pieces;
}

}  // namespace dravel::platform::ui
