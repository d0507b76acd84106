#pragma once

// The key gate's strokes through XTest, on the gate's connection: each key
// goes down under exactly the modifiers it asks for (X11ModifierPlan), a key
// the user still holds goes up before it is typed again (or the server would
// take the press for a repeat, or drop it), and every key pressed comes up
// again in the same piece (left down on the program's own device while the
// user lets go of it on theirs, it would repeat). From asking the server
// which keys are down to the last stroke, the server serves this connection
// alone: a modifier the user lets go of in between (an autotype tool's next
// key) would otherwise be pressed again for good. The echoes of what went
// out come back as raw events of the XTest device and are told apart from
// the user's own keys there. Not thread-safe: the gate serialises the calls.

#include "Platform/runloop/Clock.h"
#include "Platform/x11/X11KeyGrabs.h"
#include "Platform/x11/X11KeyTexts.h"
#include "Platform/x11/X11ModifierPlan.h"
#include "Platform/x11/X11SyntheticKeys.h"

#include <xcb/xcb.h>

#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>

namespace dravel::platform::x11 {

class X11KeyTypist {
public:
    using Outputs = X11SyntheticKeys::Outputs;

    X11KeyTypist(xcb_connection_t* connection, X11KeyGrabs& grabs, Clock& clock)
        : connection_(connection), grabs_(grabs), clock_(clock) {}

    // Reads the server's modifier map again (after the keymap changed);
    // `texts` tells the locks, which are never pressed for their modifier.
    void readModifierKeys(const X11KeyTexts& texts);

    // Types `outputs`, with the modifier strokes they need given the keys
    // down now, letting the keyboard go first when `releasingKeyboard` (the
    // gate's grab: the strokes would come back to it); where it went back.
    std::uint32_t type(const Outputs& outputs, bool releasingKeyboard);

    // A raw key event of the XTest device that is the echo of a stroke sent
    // here: which posted event it types (0: none, a key given back) and
    // whether it is that event's last stroke. None for a key of the user's.
    struct Echo {
        std::uint64_t event = 0;
        bool last = false;
    };
    std::optional<Echo> takeEcho(std::uint8_t keycode, bool press);

private:
    // A stroke sent, until its echo comes back.
    struct Sent {
        std::uint8_t keycode = 0;
        bool press = false;
        std::uint64_t echo = 0;
        MonotonicTime at;
    };
    std::bitset<256> keysDown();
    Outputs prepared(const Outputs& outputs, const std::bitset<256>& downNow) const;
    void emit(const Outputs& strokes);

    xcb_connection_t* connection_;
    X11KeyGrabs& grabs_;
    Clock& clock_;
    X11ModifierPlan::ModifierKeys modifierKeys_;
    std::bitset<256> modifierKey_;
    std::deque<Sent> sent_;
};

}  // namespace dravel::platform::x11
