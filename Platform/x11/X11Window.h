#pragma once

// One of this program's windows as an X window. Titled windows are ordinary
// top-level windows that draw their own title bar (the window manager is
// asked for no frame of its own); non-activating panels are override-redirect
// windows with an alpha channel where the server has one, always above the
// others, never given the keyboard, and without an input shape when they let
// clicks through. The content is drawn by the UI renderer into a buffer in
// memory, only where the node tree changed, and those parts are copied to
// the X window. Main thread.

#include "Platform/ui/Renderer.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowDamage.h"
#include "Platform/ui/WindowInput.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11Keyboard.h"
#include "Platform/x11/X11ScreenList.h"

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::x11 {

class X11Window {
public:
    X11Window(X11Connection& connection, X11ScreenList& screens, X11Keyboard& keyboard, ui::Renderer& renderer,
              ui::Window& window);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    xcb_window_t id() const { return id_; }
    ui::Window& window() const { return window_; }
    ui::WindowInput& input() { return input_; }
    bool isOverrideRedirect() const { return overrideRedirect_; }
    bool isViewable() const { return viewable_; }
    // How often the content was drawn, and the area (pixels) holding what
    // was last copied to the server.
    std::uint64_t drawCount() const { return drawCount_; }
    std::optional<Rect> lastCopiedArea() const { return lastCopied_; }

    // Brings the X window in line with the window: geometry, title, size
    // limits, input shape, mapped or not, stacking, keyboard focus, content.
    void sync();
    // An event addressed to this X window.
    void handle(const xcb_generic_event_t& event);
    // The window was ordered to the front.
    void raise();

private:
    void create();
    void applyTitle();
    void applySizeHints();
    void applyInputShape();
    void applyGeometry(Rect pixels);
    void draw();
    void copyToWindow(Rect area);
    bool putImage(Rect area);
    void resizeBuffers(int width, int height);
    Point framePoint(double x, double y) const;
    void configured(const xcb_configure_notify_event_t& event);
    void pressed(const xcb_button_press_event_t& event);
    void released(const xcb_button_release_event_t& event);
    void moved(const xcb_motion_notify_event_t& event);
    bool windowManagerRuns();
    bool compositorRuns();
    void applyBoundingShape();

    X11Connection& connection_;
    X11ScreenList& screens_;
    X11Keyboard& keyboard_;
    ui::Renderer& renderer_;
    ui::Window& window_;
    ui::WindowInput input_;
    xcb_window_t id_ = XCB_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    bool overrideRedirect_ = false;
    bool argb_ = false;
    bool mapped_ = false;    // asked to map
    bool viewable_ = false;  // the server says it is
    bool focusGiven_ = false;
    std::optional<std::string> appliedTitle_;
    Size appliedMinSize_{-1, -1};
    std::optional<bool> appliedClickThrough_;
    Rect appliedPixels_ = Rect::null();
    double scale_ = 1;
    cairo_surface_t* buffer_ = nullptr;    // what the window shows, drawn in memory
    cairo_surface_t* surface_ = nullptr;   // the X window's own
    ui::WindowDamage damage_;
    xcb_gcontext_t gc_ = XCB_NONE;
    std::vector<unsigned char> rows_;      // the rows of one upload
    bool bufferValid_ = false;
    double copiedAlpha_ = -1;  // the opacity the window's pixels were last copied at
    bool boundingShaped_ = false;
    // Whether a compositing manager ran when the window was last shown.
    std::optional<bool> compositorRuns_;
    std::vector<xcb_rectangle_t> shapeRuns_;
    std::uint64_t drawCount_ = 0;
    std::optional<Rect> lastCopied_;
    // A drag of the window by its title bar: where it began (root pixels)
    // and where the window was then.
    std::optional<Point> dragStart_;
    Point dragOrigin_;
};

}  // namespace dravel::platform::x11
