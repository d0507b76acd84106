#pragma once

// The passive key grabs this program holds on the root window: exactly the
// wanted keys, each with its modifiers under every combination of Caps Lock
// and Num Lock, taken synchronously so that the program decides whether the
// key goes on to the focused window. Grabs are taken and released as the
// wanted set changes and all released on destruction; the X server releases
// them by itself when the program's connection ends. Main thread.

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

    void setWanted(const std::set<Key>& keys);
    const std::set<Key>& held() const { return held_; }
    // Whether another client's grab kept one of the wanted keys from us.
    bool lastGrabFailed() const { return failed_; }

private:
    void grab(const Key& key);
    void ungrab(const Key& key);

    X11Connection& connection_;
    std::set<Key> held_;
    bool failed_ = false;
};

}  // namespace dravel::platform::x11
