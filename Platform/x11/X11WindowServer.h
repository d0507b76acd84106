#pragma once

// Shows this program's windows on the X display: every window of the UI
// runtime's registry gets an X window while it lives (X11Window), events
// addressed to one go to it, and after every change (a window event of the
// registry, an X event) one pass on the next turn of the run loop brings the
// X windows in line. Nothing runs while nothing changes. The registry learns
// the primary screen and its work area from the screens. Main thread.

#include "Platform/runloop/Published.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/x11/X11CompositorWatch.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ImageGrabber.h"
#include "Platform/x11/X11Keyboard.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/X11Window.h"

#include <map>
#include <memory>
#include <vector>

namespace dravel::platform::x11 {

class X11WindowServer {
public:
    X11WindowServer(X11Connection& connection, X11ScreenList& screens, ui::UIRuntime& runtime);
    ~X11WindowServer();
    X11WindowServer(const X11WindowServer&) = delete;
    X11WindowServer& operator=(const X11WindowServer&) = delete;

    // The X window of one of the program's windows, while it has one.
    X11Window* find(const ui::Window& window) const;
    // Brings every X window in line now (normally a turn of the run loop
    // after the change).
    void sync();
    // How many passes ran: a program that changes nothing makes none.
    std::uint64_t syncCount() const { return syncCount_; }

private:
    void scheduleSync();
    void windowEvent(const ui::WindowEvent& event);
    void xEvent(const xcb_generic_event_t& event);
    void adoptScreens();

    X11Connection& connection_;
    X11ScreenList& screens_;
    ui::UIRuntime& runtime_;
    X11Keyboard keyboard_;
    ui::Renderer renderer_;
    // For translucent panels without a compositing manager.
    X11ImageGrabber grabber_;
    X11CompositorWatch compositor_;
    std::map<const ui::Window*, std::unique_ptr<X11Window>> windows_;
    // X windows of windows that closed, destroyed on the next turn.
    std::vector<std::unique_ptr<X11Window>> retired_;
    int handling_ = 0;
    std::uint64_t handlerToken_ = 0;
    Subscription registryEvents_;
    Subscription screenChanges_;
    bool syncPosted_ = false;
    std::uint64_t syncCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel::platform::x11
