#pragma once

// The modifier keys around the strokes this program types: each key goes
// down under exactly the modifiers it asks for (Shift for a capital, none
// for BackSpace, the user's own for a key of theirs typed again), whatever
// the user holds at that moment or pressed since. A modifier key that is
// down and not wanted is let go before the key and one that is wanted is
// pressed; once the strokes are done, the modifier keys are down as they
// were before. Locks (Caps Lock, Num Lock) are never pressed for this.

#include "Platform/x11/X11SyntheticKeys.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace dravel::platform::x11 {

class X11ModifierPlan {
public:
    using Outputs = X11SyntheticKeys::Outputs;

    // The core modifiers a stroke is typed under exactly: Shift, Control,
    // Mod1 (Alt), Mod3, Mod4 (Super) and Mod5 (AltGr); Lock and Mod2 (Num
    // Lock) stay as they are.
    static constexpr std::uint16_t kPlannedModifiers = 0x01 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;

    // The keys that set each core modifier (index: the modifier's bit
    // number), as the server's modifier map has them, locks left out.
    using ModifierKeys = std::array<std::vector<std::uint8_t>, 8>;

    // `outputs` with the modifier strokes each key press needs (`modifiers`
    // of the press), given the keys `down` now; the strokes put in for a
    // press carry its echo, those that restore the keys at the end none.
    static Outputs apply(const ModifierKeys& keys, std::bitset<256> down, const Outputs& outputs);
};

}  // namespace dravel::platform::x11
