#pragma once

// The passive key grabs this program holds: exactly the wanted keys, each
// with its modifiers under every combination of Caps Lock and Num Lock, taken
// synchronously so that the program decides whether the key goes on to the
// focused window. Grabs are taken and released as the wanted set changes and
// all released on destruction; the X server releases them by itself when the
// program's connection ends. Main thread.
//
// The grabs sit on the window that holds the input focus when they are taken
// (the root window when none does). While a grab is active the server tells
// the windows between the focus and the grab window that the focus went to
// the grab; toolkits take that as the window losing the focus, and say so to
// the accessibility bus, which would end the suggestion the key was meant to
// accept. On the focus window itself nothing moves and nothing is said.
// When the focus is in one of this program's own windows (its settings
// window's live field) the grabs sit on the root instead: its windows pay no
// heed to a grab's focus moves, and a grabbed key then comes to the event
// system rather than to the window, which gets it only when it is passed on.

#include "Platform/x11/X11Connection.h"

#include <cstdint>
#include <set>
#include <utility>

namespace dravel::platform::x11 {

class X11KeyGrabs {
public:
    // An X key code and its core modifiers.
    using Key = std::pair<std::uint8_t, std::uint16_t>;

    explicit X11KeyGrabs(X11Connection& connection) : connection_(connection) {}
    ~X11KeyGrabs();
    X11KeyGrabs(const X11KeyGrabs&) = delete;
    X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

    // Holds `keys` on the window that has the input focus now.
    void setWanted(const std::set<Key>& keys);
    const std::set<Key>& held() const { return held_; }
    // The window the grabs sit on; none while nothing is held.
    xcb_window_t window() const { return window_; }
    // Whether another client's grab kept one of the wanted keys from us.
    bool lastGrabFailed() const { return failed_; }

private:
    xcb_window_t focusWindow() const;
    void grab(const Key& key);
    void ungrab(const Key& key);

    X11Connection& connection_;
    std::set<Key> held_;
    xcb_window_t window_ = XCB_NONE;
    bool failed_ = false;
};

}  // namespace dravel::platform::x11
