#include "Platform/screens/ScreenPixelSpace.h"

#include <cmath>

namespace dravel::platform {

Point ScreenPixelSpace::pointFromPixels(double x, double y) const {
    return Point{(x - primaryOrigin.x) / scale, (y - primaryOrigin.y) / scale};
}

Rect ScreenPixelSpace::rectFromPixels(double x, double y, double width, double height) const {
    return Rect(pointFromPixels(x, y), Size{width / scale, height / scale});
}

Point ScreenPixelSpace::pixelFromPoint(Point point) const {
    return Point{std::floor(primaryOrigin.x + point.x * scale), std::floor(primaryOrigin.y + point.y * scale)};
}

}  // namespace dravel::platform
