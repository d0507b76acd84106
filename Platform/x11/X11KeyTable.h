#pragma once

// The one table between the program's key vocabulary (the Mac virtual key
// codes and the Quartz event flags) and the X display's keys and modifiers.
// Keys are matched by their XKB key names, which name the physical position
// as the Mac key codes do ("AC01" is the key the Mac calls A, whatever the
// layout prints on it); modifiers by the core modifier bits. On Linux the
// Control key does what Command does on a Mac, the Super key stands for the
// Mac's Control and Alt for Option.

#include "Platform/events/Events.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct xkb_keymap;

namespace dravel::platform::x11 {

class X11KeyTable {
public:
    // Lookups for one keymap; an empty table without one.
    explicit X11KeyTable(xkb_keymap* keymap = nullptr);

    // The Mac key code of an X key code, if the table has its key.
    std::optional<std::uint16_t> macKeyCode(std::uint32_t xKeyCode) const;
    // The X key code at a Mac key code's position, if the keymap has one.
    std::optional<std::uint32_t> xKeyCode(std::uint16_t macKeyCode) const;

    // Event flags from core modifier bits, and back (bits the table does
    // not know are dropped).
    static EventFlags flags(std::uint16_t modifierState);
    static std::uint16_t modifierState(EventFlags flags);

private:
    static constexpr std::uint16_t kNone = 0xffff;
    std::array<std::uint16_t, 256> macByX_{};
    std::array<std::uint16_t, 128> xByMac_{};
};

}  // namespace dravel::platform::x11
