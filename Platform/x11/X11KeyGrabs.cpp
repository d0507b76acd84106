#include "Platform/x11/X11KeyGrabs.h"

#include <cstdlib>
#include <vector>

namespace dravel::platform::x11 {

namespace {

// Caps Lock and Num Lock (Mod2 in every common keymap) do not change a
// shortcut: the grab is taken under each of their combinations.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

X11KeyGrabs::~X11KeyGrabs() {
    if (connection_.isLost()) return;
    for (const Key& key : held_) ungrab(key);
    connection_.flush();
}

void X11KeyGrabs::setWanted(const std::set<Key>& keys) {
    if (keys == held_ || connection_.isLost()) return;
    for (const Key& key : held_)
        if (!keys.contains(key)) ungrab(key);
    failed_ = false;
    for (const Key& key : keys)
        if (!held_.contains(key)) grab(key);
    held_ = keys;
    connection_.flush();
}

void X11KeyGrabs::grab(const Key& key) {
    xcb_connection_t* c = connection_.xcb();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t extra : kIgnored)
        cookies.push_back(xcb_grab_key_checked(c, 0, connection_.root(), static_cast<std::uint16_t>(key.second | extra),
                                               key.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    for (auto cookie : cookies) {
        // Another client holding the same grab answers BadAccess.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            failed_ = true;
            std::free(error);
        }
    }
}

void X11KeyGrabs::ungrab(const Key& key) {
    for (std::uint16_t extra : kIgnored)
        xcb_ungrab_key(connection_.xcb(), key.first, connection_.root(), static_cast<std::uint16_t>(key.second | extra));
}

}  // namespace dravel::platform::x11
