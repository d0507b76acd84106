#pragma once

// Monotone cubic interpolation (Fritsch–Carlson): a smooth curve through a
// series of points, ordered by x, that never rises above or falls below its
// neighbouring points between them, so a chart line never overshoots its
// data.

#include "Platform/foundation/Geometry.h"

#include <vector>

namespace dravel::platform::ui {

// One cubic Bézier piece from `from` to `to` with its two control points.
struct CubicPiece {
    Point from, control1, control2, to;
};

// The pieces between consecutive points; empty for fewer than two points.
// Points with equal x are joined by a straight piece.
std::vector<CubicPiece> monotoneCubicPieces(const std::vector<Point>& points);

}  // namespace dravel::platform::ui
