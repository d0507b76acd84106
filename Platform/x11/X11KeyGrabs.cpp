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
    if (connection_.isLost()) return;
    const xcb_window_t window = keys.empty() ? XCB_NONE : focusWindow();
    if (keys == held_ && window == window_ && !failed_) return;
    // A key another client held at the last try is grabbed again with the rest.
    const bool again = window != window_ || failed_;
    for (const Key& key : held_)
        if (again || !keys.contains(key)) ungrab(key);
    window_ = window;
    failed_ = false;
    for (const Key& key : keys)
        if (again || !held_.contains(key)) grab(key);
    held_ = keys;
    connection_.flush();
}

xcb_window_t X11KeyGrabs::focusWindow() const {
    xcb_connection_t* c = connection_.xcb();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    // No focus, or the focus following the pointer: the root sees every key.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) focus = connection_.root();
    // One of this program's own windows (a field of its settings window):
    // the grab sits above it on the root, so that a grabbed key reaches the
    // event system and not the window, which gets it only when it is passed
    // on (replayed past the grab).
    const xcb_setup_t* setup = xcb_get_setup(c);
    if ((focus & ~setup->resource_id_mask) == setup->resource_id_base) focus = connection_.root();
    return focus;
}

void X11KeyGrabs::grab(const Key& key) {
    xcb_connection_t* c = connection_.xcb();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t extra : kIgnored)
        cookies.push_back(xcb_grab_key_checked(c, 0, window_, static_cast<std::uint16_t>(key.second | extra),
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
        xcb_ungrab_key(connection_.xcb(), key.first, window_, static_cast<std::uint16_t>(key.second | extra));
}

}  // namespace dravel::platform::x11
