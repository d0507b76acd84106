#pragma once

#include "Platform/foundation/Geometry.h"

#include <optional>
#include <vector>

namespace dravel {

using platform::Rect;

// One display in both global coordinate spaces: `appKitFrame` in AppKit
// space (origin at the bottom left of the primary display, y up),
// `coreGraphicsBounds` in Quartz space (origin at its top left, y down), and
// the backing pixels per point.
struct DisplayGeometry {
    Rect appKitFrame;
    Rect coreGraphicsBounds;
    double backingScaleFactor = 1;

    // The first display whose Quartz bounds contain the rectangle's centre,
    // else the one it overlaps most (the earliest on a tie), else none.
    static std::optional<DisplayGeometry> bestDisplay(const Rect& quartzRect, const std::vector<DisplayGeometry>& among);
    // The rectangle read as backing pixels of each display it makes sense on,
    // converted to AppKit points, in display order.
    static std::vector<Rect> backingPixelCandidates(const Rect& axRect, const std::vector<DisplayGeometry>& among);
    // The flip of a Quartz rectangle into AppKit space through this display.
    Rect flip(const Rect& quartzRect) const;
    // The same candidates under their other name.
    static std::vector<Rect> pixelScaledCandidates(const Rect& quartzRect, const std::vector<DisplayGeometry>& among) {
        return backingPixelCandidates(quartzRect, among);
    }

    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

}  // namespace dravel
