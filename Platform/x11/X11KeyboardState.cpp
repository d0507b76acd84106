#include "Platform/x11/X11KeyboardState.h"

#include "Platform/x11/XcbReply.h"

// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace dravel::platform::x11 {

X11KeyboardState::X11KeyboardState(X11Connection& connection) : connection_(connection), keyboard_(connection) {
    if (!keyboard_.ready()) return;
    xcb_connection_t* c = connection_.xcb();
    if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present)
        xkbEventBase_ = xkb->first_event;
    // The keyboard reads keymap changes itself; the state is this one's.
    constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, 0, 0, nullptr);
    table_ = X11KeyTable(keyboard_.keymap());
    readState();
    handler_ = connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    connection_.flush();
}

X11KeyboardState::~X11KeyboardState() {
    if (handler_) connection_.removeEventHandler(handler_);
}

Subscription X11KeyboardState::observeChanges(std::function<void()> handler) {
    return changed_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void X11KeyboardState::readState() {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_xkb_get_state_reply_t> state{
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr)};
    if (!state) return;
    modifiers_ = state->mods;
    locked_ = state->lockedMods;
    group_ = state->group;
}

void X11KeyboardState::reload() {
    keyboard_.reloadKeymap();
    table_ = X11KeyTable(keyboard_.keymap());
    readState();
    changed_.send(true);
}

void X11KeyboardState::handle(const xcb_generic_event_t& event) {
    if (keyboard_.isKeymapChange(event)) {
        reload();
        return;
    }
    const std::uint8_t type = event.response_type & 0x7f;
    if (xkbEventBase_ == 0 || type != xkbEventBase_) return;
    const auto& any = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
    if (any.xkbType != XCB_XKB_STATE_NOTIFY) return;
    const std::uint32_t group = any.group;
    modifiers_ = any.mods;
    locked_ = any.lockedMods;
    if (group != group_) {
        group_ = group;
        changed_.send(true);
    }
}

}  // namespace dravel::platform::x11
