#include "Platform/x11/X11Keyboard.h"

#include "Platform/ui/KeyEquivalents.h"
#include "Platform/x11/X11KeyTable.h"

// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace dravel::platform::x11 {

namespace {

// The locale whose compose table applies, as the C library resolves it.
std::string composeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return "C";
}

std::string utf8(xkb_keysym_t sym) {
    char buffer[16];
    const int n = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    return n > 1 ? std::string(buffer, static_cast<std::size_t>(n - 1)) : std::string();
}

bool isControlText(const std::string& text) {
    return text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f);
}

}  // namespace

X11Keyboard::X11Keyboard(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.xcb();
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(c);
    if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present) {
        xkbEventBase_ = xkb->first_event;
        // Not map notifications: a client that asks for those no longer
        // gets the core mapping notifications.
        constexpr std::uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY;
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, 0, 0, nullptr);
    }
    reloadKeymap();
    composeTable_ = xkb_compose_table_new_from_locale(context_, composeLocale().c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (composeTable_) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

X11Keyboard::~X11Keyboard() {
    if (compose_) xkb_compose_state_unref(compose_);
    if (composeTable_) xkb_compose_table_unref(composeTable_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void X11Keyboard::reloadKeymap() {
    if (!context_ || deviceId_ < 0) return;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, connection_.xcb(), deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_.xcb(), deviceId_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    table_ = X11KeyTable(keymap_);
}

bool X11Keyboard::isKeymapChange(const xcb_generic_event_t& event) const {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request != XCB_MAPPING_POINTER;
    // Every XKB event shares the first event code; the second byte says which.
    return xkbEventBase_ != 0 && type == xkbEventBase_ &&
           reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event).xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY;
}

std::optional<ui::KeyPress> X11Keyboard::press(xcb_keycode_t keycode, std::uint16_t modifierState) {
    if (!state_) return std::nullopt;
    // The event's own modifiers and group, so that presses seen while the
    // window did not have the keyboard read right too.
    const xkb_layout_index_t group = (modifierState >> 13) & 0x3;
    xkb_state_update_mask(state_, modifierState & 0xff, 0, 0, 0, 0, group);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;

    ui::KeyPress key;
    key.keyCode = table_.macKeyCode(keycode);
    const EventFlags flags = X11KeyTable::flags(modifierState);
    if (flags & kEventFlagMaskShift) key.modifiers |= ui::KeyModifier::shift;
    if (flags & kEventFlagMaskCommand) key.modifiers |= ui::KeyModifier::command;
    if (flags & kEventFlagMaskAlternate) key.modifiers |= ui::KeyModifier::option;
    if (flags & kEventFlagMaskControl) key.modifiers |= ui::KeyModifier::control;
    const xkb_keysym_t* plain = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, group, 0, &plain) > 0)
        key.key = utf8(xkb_keysym_to_lower(plain[0]));

    switch (sym) {
    case XKB_KEY_BackSpace: key.special = ui::KeyPress::Special::backspace; return key;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: key.special = ui::KeyPress::Special::enter; return key;
    case XKB_KEY_Escape: key.special = ui::KeyPress::Special::escape; return key;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: key.special = ui::KeyPress::Special::tab; return key;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: key.special = ui::KeyPress::Special::left; return key;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: key.special = ui::KeyPress::Special::right; return key;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: key.special = ui::KeyPress::Special::up; return key;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: key.special = ui::KeyPress::Special::down; return key;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: key.special = ui::KeyPress::Special::home; return key;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: key.special = ui::KeyPress::Special::end; return key;
    default: break;
    }
    if (compose_ && xkb_compose_state_feed(compose_, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose_)) {
        case XKB_COMPOSE_COMPOSING: return std::nullopt;
        case XKB_COMPOSE_CANCELLED:
            xkb_compose_state_reset(compose_);
            return std::nullopt;
        case XKB_COMPOSE_COMPOSED: {
            char buffer[64];
            const int n = xkb_compose_state_get_utf8(compose_, buffer, sizeof buffer);
            xkb_compose_state_reset(compose_);
            key.text = std::string(buffer, static_cast<std::size_t>(std::max(0, n)));
            return key;
        }
        case XKB_COMPOSE_NOTHING: break;
        }
    }
    char buffer[64];
    const int n = xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
    std::string text(buffer, static_cast<std::size_t>(std::max(0, n)));
    if (!isControlText(text) && !(key.modifiers & ui::KeyModifier::command)) key.text = std::move(text);
    if (key.text.empty() && key.key.empty()) return std::nullopt;
    return key;
}

std::string X11Keyboard::characters(xcb_keycode_t keycode, std::uint16_t modifierState, std::uint32_t group) {
    if (!state_) return {};
    xkb_state_update_mask(state_, modifierState & 0xff, 0, 0, 0, 0, group);
    return utf8(xkb_state_key_get_one_sym(state_, keycode));
}

std::optional<X11Keyboard::Typing> X11Keyboard::keyTyping(std::uint32_t keysym, std::uint32_t group,
                                                          std::uint16_t lockedModifiers) {
    if (!keymap_ || !state_) return std::nullopt;
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), 255);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last; ++code) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, code);
        if (layouts == 0) continue;
        const xkb_layout_index_t layout = group < layouts ? group : 0;
        const xkb_level_index_t levels = std::min<xkb_level_index_t>(xkb_keymap_num_levels_for_key(keymap_, code, layout), 2);
        bool onKey = false;
        for (xkb_level_index_t level = 0; level < levels && !onKey; ++level) {
            const xkb_keysym_t* syms = nullptr;
            onKey = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, level, &syms) == 1 && syms[0] == keysym;
        }
        if (!onKey) continue;
        // Without Shift or with it, whichever types the symbol under the
        // locked modifiers (with Caps Lock on, Shift gives the small letter).
        for (const std::uint16_t shift : {std::uint16_t{0}, static_cast<std::uint16_t>(XCB_MOD_MASK_SHIFT)}) {
            xkb_state_update_mask(state_, shift, 0, lockedModifiers & 0xff, 0, 0, group);
            if (xkb_state_key_get_one_sym(state_, code) == keysym) return Typing{static_cast<xcb_keycode_t>(code), shift};
        }
    }
    return std::nullopt;
}

}  // namespace dravel::platform::x11
