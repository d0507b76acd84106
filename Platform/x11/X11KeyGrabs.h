#pragma once

// The passive key grabs this program holds: exactly the wanted keys, each
// with its modifiers under every combination of Caps Lock and Num Lock,
// taken asynchronously: the server hands a grabbed key to this program and
// goes on with the rest of the keyboard without waiting for it. Grabs are
// taken and released as the wanted set changes and all released on
// destruction; the X server releases them by itself when the connection
// ends. Not thread-safe: its owner serialises the calls.
//
// The grabs sit on the window that holds the input focus when they are taken
// (the root window when none does), never on one of this program's own
// windows. While a grab is active the server tells the windows between the
// focus and the grab window that the focus went to the grab; toolkits take
// that as the window losing the focus, and say so to the accessibility bus,
// which would end the suggestion the key was meant to accept. On the focus
// window itself nothing moves and nothing is said.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

namespace dravel::platform::x11 {

class X11KeyGrabs {
public:
    // An X key code and its core modifiers.
    using Key = std::pair<std::uint8_t, std::uint16_t>;

    // `ownWindow` tells this program's own windows, which are never grabbed on.
    X11KeyGrabs(xcb_connection_t* connection, xcb_window_t root, std::function<bool(xcb_window_t)> ownWindow)
        : connection_(connection), root_(root), ownWindow_(std::move(ownWindow)) {}
    ~X11KeyGrabs();
    X11KeyGrabs(const X11KeyGrabs&) = delete;
    X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

    // Holds `keys` on the window that has the input focus now.
    void setWanted(const std::set<Key>& keys);
    const std::set<Key>& held() const { return held_; }
    // Whether a key press with core modifier `state` is one of the held keys.
    bool holds(std::uint8_t keycode, std::uint16_t state) const;
    // The window the grabs sit on; none while nothing is held.
    xcb_window_t window() const { return window_; }
    // Whether another client's grab kept one of the wanted keys from us.
    bool lastGrabFailed() const { return failed_; }

    // Lets go of the held keys with these key codes for a moment (so that
    // this program's own strokes of them reach the focused window), and
    // takes them again. Not flushed.
    void lift(const std::set<std::uint8_t>& keycodes);
    void restore(const std::set<std::uint8_t>& keycodes);

private:
    bool lost() const { return xcb_connection_has_error(connection_) != 0; }
    xcb_window_t focusWindow() const;
    void grab(const Key& key);
    void ungrab(const Key& key);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::function<bool(xcb_window_t)> ownWindow_;
    std::set<Key> held_;
    xcb_window_t window_ = XCB_NONE;
    bool failed_ = false;
};

}  // namespace dravel::platform::x11
