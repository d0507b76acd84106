#pragma once

#include "Platform/foundation/Geometry.h"
#include "Platform/ui/Views.h"

namespace dravel {

// Placed behind another view, keeps `frameInScreen` up to date with that
// view's frame in screen coordinates (origin at the lower left of the
// primary display, y up). Each update of the view reports once, on the next
// turn of the main loop, to the setter current when it reported; a view in
// no window reports nothing.
platform::ui::Node ScreenFrameReader(platform::ui::Binding<platform::Rect> frameInScreen);

}  // namespace dravel
