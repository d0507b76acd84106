#pragma once

// The core keyboard of the X display as the event taps and the synthetic
// keys need it: its keymap (read again when the mapping changes), the key
// table for that keymap, and the server's modifier and layout-group state,
// followed through XKB state notifications. Main thread.

#include "Platform/runloop/Published.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeyTable.h"
#include "Platform/x11/X11Keyboard.h"

#include <cstdint>
#include <functional>

namespace dravel::platform::x11 {

class X11KeyboardState {
public:
    explicit X11KeyboardState(X11Connection& connection);
    ~X11KeyboardState();
    X11KeyboardState(const X11KeyboardState&) = delete;
    X11KeyboardState& operator=(const X11KeyboardState&) = delete;

    bool ready() const { return keyboard_.ready(); }
    X11Keyboard& keyboard() { return keyboard_; }
    const X11KeyTable& table() const { return table_; }
    // The effective core modifiers and layout group.
    std::uint16_t modifierState() const { return modifiers_; }
    std::uint32_t group() const { return group_; }
    // The locked core modifiers (Caps Lock, Num Lock).
    std::uint16_t lockedModifiers() const { return locked_; }

    // Called after the layout group or the keymap changed.
    Subscription observeChanges(std::function<void()> handler);

private:
    void handle(const xcb_generic_event_t& event);
    void readState();
    void reload();

    X11Connection& connection_;
    X11Keyboard keyboard_;
    X11KeyTable table_;
    std::uint8_t xkbEventBase_ = 0;
    std::uint16_t modifiers_ = 0;
    std::uint16_t locked_ = 0;
    std::uint32_t group_ = 0;
    std::uint64_t handler_ = 0;
    PassthroughSubject<bool> changed_;
};

}  // namespace dravel::platform::x11
