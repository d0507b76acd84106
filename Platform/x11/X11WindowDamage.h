#pragma once

// Whether anything was drawn in one window since its pixels were last read,
// told by the server (the DAMAGE extension): drawing into the window or any
// window inside it reports once, and reading re-arms the report. Without the
// extension every window counts as changed. A window's destruction (its
// structure events, which the window list asks for) frees what followed it.
// Main thread.

#include "Platform/x11/X11Connection.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace dravel::platform::x11 {

class X11WindowDamage {
public:
    explicit X11WindowDamage(X11Connection& connection);
    ~X11WindowDamage();
    X11WindowDamage(const X11WindowDamage&) = delete;
    X11WindowDamage& operator=(const X11WindowDamage&) = delete;

    // Whether `window` is the one followed and nothing was drawn in it since
    // the last `willRead(window)`.
    bool unchangedSinceRead(xcb_window_t window) const;
    // Called just before the window's pixels are read: follows it (and no
    // longer the one before), and counts what is drawn from now on as a
    // change.
    void willRead(xcb_window_t window);

private:
    void event(const xcb_generic_event_t& event);
    void release();

    X11Connection& connection_;
    std::uint64_t handler_ = 0;
    std::uint8_t eventBase_ = 0;
    bool available_ = false;
    xcb_window_t window_ = XCB_NONE;
    xcb_damage_damage_t damage_ = 0;
    bool changed_ = true;
    // The sequence number of the request that last emptied the damage.
    std::uint16_t armed_ = 0;
};

}  // namespace dravel::platform::x11
