#pragma once

// Key events of the X display read through XKB (xkbcommon-x11): the keymap
// of the core keyboard, the text a key produces under the event's modifiers
// and layout group, dead keys and compose sequences from the locale's compose
// table, and the key's own character for key equivalents. Main thread.

#include "Platform/ui/WindowInput.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeyTable.h"

#include <cstdint>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace dravel::platform::x11 {

class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // False when the server offers no XKB: keys are then not read.
    bool ready() const { return state_ != nullptr; }

    // The key press as the views take it; nothing while a compose sequence
    // is still open (or for a lone modifier).
    std::optional<ui::KeyPress> press(xcb_keycode_t keycode, std::uint16_t modifierState);
    // The keyboard mapping changed: the keymap is read again.
    void reloadKeymap();
    // Whether `event` says the keymap changed: a core mapping notification
    // (the server sends none for a new keyboard description to a client
    // using XKB), or XKB's new-keyboard notification.
    bool isKeymapChange(const xcb_generic_event_t& event) const;

    // The keymap as last read (null without XKB).
    xkb_keymap* keymap() const { return keymap_; }
    // The text of the key's symbol under the modifiers and layout group,
    // without the Control key's control characters ("v" for Control+V).
    std::string characters(xcb_keycode_t keycode, std::uint16_t modifierState, std::uint32_t group);
    // A key and the core modifiers (Shift at most) that type `keysym` in the
    // layout group without a dead key or compose sequence, with the locked
    // modifiers (Caps Lock) as they stand.
    struct Typing {
        xcb_keycode_t keycode = 0;
        std::uint16_t modifierState = 0;
    };
    std::optional<Typing> keyTyping(std::uint32_t keysym, std::uint32_t group, std::uint16_t lockedModifiers);

private:
    X11Connection& connection_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    // The keymap's keys by their virtual key codes.
    X11KeyTable table_;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    std::int32_t deviceId_ = -1;
    std::uint8_t xkbEventBase_ = 0;
};

}  // namespace dravel::platform::x11
