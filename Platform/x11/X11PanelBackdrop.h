#pragma once

// What lies under a translucent panel when no compositing manager runs. The
// server then shows a window's pixels as they are, so a panel with an alpha
// channel would show its faint paint darkened towards black. Instead the
// panel shows its picture drawn over a capture of the screen beneath it:
// its pixels are then exactly what lay there plus the faint, antialiased
// paint.
//
// The screen is read where the panel is about to show. Where the panel's own
// last picture still shows there (it is mapped, or the window below has not
// repainted since it went), the capture would read the panel itself: those
// pixels are taken from what lay beneath the panel then. Captures happen
// only when the panel's picture or place changes, never at rest. Main
// thread.

#include "Platform/foundation/Geometry.h"
#include "Platform/x11/X11ImageGrabber.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace dravel::platform::x11 {

class X11PanelBackdrop {
public:
    X11PanelBackdrop(X11ImageGrabber& grabber, xcb_window_t root, int rootWidth, int rootHeight);
    ~X11PanelBackdrop();
    X11PanelBackdrop(const X11PanelBackdrop&) = delete;
    X11PanelBackdrop& operator=(const X11PanelBackdrop&) = delete;

    // Reads what the screen shows at `pixels` (root pixels, the panel's
    // place) beneath the panel.
    void capture(Rect pixels);
    bool hasCapture() const { return captured_; }
    // The next composition captures afresh.
    void invalidate() { captured_ = false; }

    // `picture` (premultiplied ARGB, the size of the captured rectangle)
    // at `alpha` over the capture: an opaque surface of the same size, which
    // the panel then shows. Null without a capture of that size.
    cairo_surface_t* compose(cairo_surface_t* picture, double alpha);

private:
    X11ImageGrabber& grabber_;
    xcb_window_t root_;
    int rootWidth_;
    int rootHeight_;
    bool captured_ = false;
    Rect rect_ = Rect::null();
    std::vector<std::uint32_t> background_;  // 0xffRRGGBB, rows top first
    // What the panel last showed, where, and over what; which of its pixels
    // belong to its picture (the rest is the panel's clear surround).
    Rect shownRect_ = Rect::null();
    std::vector<std::uint32_t> shown_;
    std::vector<std::uint32_t> shownBackground_;
    std::vector<std::uint8_t> shownMask_;
    cairo_surface_t* composed_ = nullptr;
};

}  // namespace dravel::platform::x11
