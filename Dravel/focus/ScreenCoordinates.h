#pragma once

#include "Dravel/focus/DisplayGeometry.h"
#include "Platform/runloop/Published.h"
#include "Platform/screens/Screens.h"

#include <optional>
#include <vector>

namespace dravel {

// The one place where rectangles read from Accessibility (Quartz space, y
// down) become AppKit rectangles (y up), and where backing-pixel readings are
// recognised. Keeps the display list until the screen parameters change.
class ScreenCoordinates {
public:
    explicit ScreenCoordinates(platform::ScreenList& screens);

    // One entry per screen with a display number, in screen order.
    const std::vector<DisplayGeometry>& cachedDisplayGeometries();

    // Flips about the primary display's height when no display holds the
    // rectangle; the rectangle unchanged without screens.
    Rect appKitRectUsingDesktopUnion(const Rect& axRect) const;
    Rect appKitRect(const Rect& axRect);
    Rect appKitRect(const Rect& axRect, const std::optional<Rect>& near);

    // The Accessibility point of an AppKit point, flipped about the first
    // screen's height; none without screens.
    std::optional<platform::Point> accessibilityPoint(platform::Point appKitPoint) const;

private:
    Rect convert(const Rect& r);

    platform::ScreenList& screens_;
    std::optional<std::vector<DisplayGeometry>> cache_;
    platform::Subscription observer_;
    bool observing_ = false;
};

}  // namespace dravel
