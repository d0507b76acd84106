#include "Platform/x11/X11KeyGrabs.h"

#include <cstdlib>
#include <vector>

namespace dravel::platform::x11 {

namespace {

// Caps Lock and Num Lock (Mod2 in every common keymap) do not change a
// shortcut: the grab is taken under each of their combinations.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint16_t kLocks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
// The core modifiers a shortcut is told by (the pointer buttons' bits are not).
constexpr std::uint16_t kModifiers = 0xff;

}  // namespace

X11KeyGrabs::~X11KeyGrabs() {
    if (lost()) return;
    for (const Key& key : held_) ungrab(key);
    xcb_flush(connection_);
}

void X11KeyGrabs::setWanted(const std::set<Key>& keys) {
    if (lost()) return;
    xcb_window_t window = keys.empty() ? XCB_NONE : focusWindow();
    if (window != XCB_NONE && ownWindow_ && ownWindow_(window)) window = XCB_NONE;
    const std::set<Key> wanted = window == XCB_NONE ? std::set<Key>{} : keys;
    if (wanted == held_ && window == window_ && !failed_) return;
    // A key another client held at the last try is grabbed again with the rest.
    const bool again = window != window_ || failed_;
    for (const Key& key : held_)
        if (again || !wanted.contains(key)) ungrab(key);
    window_ = window;
    failed_ = false;
    for (const Key& key : wanted)
        if (again || !held_.contains(key)) grab(key);
    held_ = wanted;
    xcb_flush(connection_);
}

bool X11KeyGrabs::holds(std::uint8_t keycode, std::uint16_t state) const {
    return held_.contains({keycode, static_cast<std::uint16_t>(state & kModifiers & ~kLocks)});
}

xcb_window_t X11KeyGrabs::focusWindow() const {
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    // No focus, or the focus following the pointer: the root sees every key.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT) focus = root_;
    return focus;
}

void X11KeyGrabs::grab(const Key& key) {
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t extra : kIgnored)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, window_, static_cast<std::uint16_t>(key.second | extra),
                                               key.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    for (auto cookie : cookies) {
        // Another client holding the same grab answers BadAccess.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            failed_ = true;
            std::free(error);
        }
    }
}

void X11KeyGrabs::ungrab(const Key& key) {
    for (std::uint16_t extra : kIgnored)
        xcb_ungrab_key(connection_, key.first, window_, static_cast<std::uint16_t>(key.second | extra));
}

void X11KeyGrabs::lift(const std::set<std::uint8_t>& keycodes) {
    for (const Key& key : held_)
        if (keycodes.contains(key.first)) ungrab(key);
}

void X11KeyGrabs::restore(const std::set<std::uint8_t>& keycodes) {
    // Unchecked: a client that took the key in the moment between keeps it,
    // and the next change of the wanted set tries again.
    for (const Key& key : held_) {
        if (!keycodes.contains(key.first)) continue;
        for (std::uint16_t extra : kIgnored)
            xcb_grab_key(connection_, 0, window_, static_cast<std::uint16_t>(key.second | extra), key.first,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
}

}  // namespace dravel::platform::x11
