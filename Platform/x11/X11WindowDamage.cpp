#include "Platform/x11/X11WindowDamage.h"

#include "Platform/x11/XcbReply.h"

namespace dravel::platform::x11 {

X11WindowDamage::X11WindowDamage(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.xcb();
    const auto* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present) return;
    XcbReply<xcb_damage_query_version_reply_t> version{
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr)};
    if (!version) return;
    available_ = true;
    eventBase_ = extension->first_event;
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { event(e); });
}

X11WindowDamage::~X11WindowDamage() {
    if (handler_) connection_.removeEventHandler(handler_);
    release();
}

void X11WindowDamage::release() {
    if (damage_ && !connection_.isLost()) xcb_damage_destroy(connection_.xcb(), damage_);
    damage_ = 0;
    window_ = XCB_NONE;
    changed_ = true;
}

bool X11WindowDamage::unchangedSinceRead(xcb_window_t window) const {
    return available_ && damage_ && window == window_ && !changed_;
}

void X11WindowDamage::willRead(xcb_window_t window) {
    if (!available_) return;
    xcb_connection_t* c = connection_.xcb();
    if (window != window_ || !damage_) {
        release();
        damage_ = xcb_generate_id(c);
        // One report when the damage becomes non-empty; none again until
        // it is emptied. The server reports what of the window shows as
        // damaged at once: emptied below with the rest.
        xcb_damage_create(c, damage_, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        window_ = window;
    } else if (!changed_) {
        return;
    }
    armed_ = static_cast<std::uint16_t>(xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE).sequence);
    changed_ = false;
}

void X11WindowDamage::event(const xcb_generic_event_t& e) {
    const std::uint8_t type = e.response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY) {
        // The server freed the damage with its window.
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window != window_) return;
        damage_ = 0;
        window_ = XCB_NONE;
        changed_ = true;
        return;
    }
    if (type != eventBase_ + XCB_DAMAGE_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(e);
    // A report from before the emptying above is of damage it emptied.
    if (notify.damage == damage_ && static_cast<std::int16_t>(notify.sequence - armed_) >= 0) changed_ = true;
}

}  // namespace dravel::platform::x11
