#pragma once

#include "Platform/foundation/Geometry.h"

namespace dravel::platform {

// The display server's pixels (root-window coordinates, y down) against the
// global point space of the screens that the Accessibility API and Quartz
// display bounds use (origin at the top left of the primary display, y
// down): where the primary display's top-left pixel is, and how many pixels
// make a point.
struct ScreenPixelSpace {
    Point primaryOrigin;
    double scale = 1;

    Point pointFromPixels(double x, double y) const;
    Rect rectFromPixels(double x, double y, double width, double height) const;
    // The pixel that holds the point.
    Point pixelFromPoint(Point point) const;

    friend bool operator==(const ScreenPixelSpace&, const ScreenPixelSpace&) = default;
};

}  // namespace dravel::platform
