#pragma once

// The whole simulated screen as a user would see it: the desktop and its
// host applications' windows (SimRenderer), and over them this program's
// own windows and panels from the UI stand-in's window registry, back to
// front with their alpha. Windows with a painter of their own (drawn with
// the fonts facility) are drawn by it; the others by the UI renderer.
// Screen captures leave this program's windows out; this is for looking.

#include "Platform/fonts/Bitmap.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::platform::ui {
class UIRuntime;
}

namespace dravel::sim {

class SimDesktop;

class SimScreenComposer {
public:
    SimScreenComposer(SimDesktop& desktop, platform::ui::UIRuntime& runtime) : desktop_(desktop), runtime_(runtime) {}

    // `screenFrame` is the primary screen in AppKit coordinates (origin at
    // its bottom left, y up); the result has `scale` pixels per point.
    platform::Bitmap compose(const platform::Rect& screenFrame, double scale = 1) const;

private:
    SimDesktop& desktop_;
    platform::ui::UIRuntime& runtime_;
};

}  // namespace dravel::sim
