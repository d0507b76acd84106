#include "Platform/x11/X11SyntheticKeys.h"

#include "Platform/foundation/Text.h"
#include "Platform/x11/X11KeyTable.h"
#include "Platform/x11/XcbReply.h"

#include <xcb/xtest.h>
// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>

namespace dravel::platform::x11 {

namespace {

// At most this many spare keys are used: enough for the distinct missing
// characters of one insertion, few enough to leave the keymap mostly alone.
constexpr std::size_t kMaxSpares = 16;

std::uint32_t keysymOf(char32_t scalar) {
    switch (scalar) {
        case U'\n':
        case U'\r': return XKB_KEY_Return;
        case U'\t': return XKB_KEY_Tab;
        default: return xkb_utf32_to_keysym(scalar);
    }
}

}  // namespace

X11SyntheticKeys::X11SyntheticKeys(X11Connection& connection, X11Keyboard& keyboard, RunLoop& runLoop)
    : connection_(connection), keyboard_(keyboard), runLoop_(runLoop) {}

X11SyntheticKeys::~X11SyntheticKeys() {
    lifetime_.invalidate();
    if (!connection_.isLost()) restoreSpares();
}

void X11SyntheticKeys::send(std::vector<Stroke>& strokes, std::uint8_t keycode, bool press) {
    xcb_test_fake_input(connection_.xcb(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    strokes.push_back({keycode, press});
}

std::uint8_t X11SyntheticKeys::modifierKey(std::uint16_t bit) const {
    xkb_keymap* keymap = keyboard_.keymap();
    if (!keymap) return 0;
    for (const auto& m : X11KeyTable::modifierKeys()) {
        if (X11KeyTable::modifierState(m.flag) != bit) continue;
        const std::string name(m.keyName);
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, name.c_str());
        return code == XKB_KEYCODE_INVALID || code > 255 ? 0 : static_cast<std::uint8_t>(code);
    }
    return 0;
}

std::vector<X11SyntheticKeys::Stroke> X11SyntheticKeys::key(std::uint8_t keycode, std::uint16_t modifierState,
                                                            bool down) {
    std::vector<Stroke> strokes;
    if (!down) {
        send(strokes, keycode, false);
        connection_.flush();
        return strokes;
    }
    std::vector<std::uint8_t> held;
    for (const auto& m : X11KeyTable::modifierKeys()) {
        const std::uint16_t bit = X11KeyTable::modifierState(m.flag);
        if (!(modifierState & bit)) continue;
        if (const std::uint8_t mod = modifierKey(bit)) {
            send(strokes, mod, true);
            held.push_back(mod);
        }
    }
    send(strokes, keycode, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) send(strokes, *it, false);
    connection_.flush();
    return strokes;
}

std::vector<X11SyntheticKeys::Stroke> X11SyntheticKeys::text(std::string_view utf8, std::uint32_t group,
                                                             std::uint16_t lockedModifiers) {
    std::vector<Stroke> strokes;
    // Caps Lock would change the case of what the keys type (an application
    // converts even a spare key's symbol): it is off while the text is typed.
    const bool capsLocked = (lockedModifiers & XCB_MOD_MASK_LOCK) != 0;
    if (capsLocked) setCapsLock(false);
    lockedModifiers &= static_cast<std::uint16_t>(~XCB_MOD_MASK_LOCK);
    struct Planned {
        std::uint32_t keysym;
        std::optional<X11Keyboard::Typing> typing;
    };
    std::vector<Planned> plan;
    std::vector<std::uint32_t> missing;
    for (char32_t scalar : text::scalars(utf8)) {
        const std::uint32_t keysym = keysymOf(scalar);
        if (keysym == XKB_KEY_NoSymbol) continue;
        auto typing = keyboard_.keyTyping(keysym, group, lockedModifiers);
        // A spare mapped earlier is not in the keymap until the change
        // comes back: it is looked up among the spares.
        if (typing && std::ranges::any_of(spares_, [&](const Spare& s) { return s.keycode == typing->keycode; }))
            typing.reset();
        if (!typing && std::ranges::find(missing, keysym) == missing.end()) missing.push_back(keysym);
        plan.push_back({keysym, typing});
    }
    // Map every spare first: the application reads the keymap again once.
    for (std::uint32_t keysym : missing) spareFor(keysym, missing);
    const std::uint8_t shift = modifierKey(XCB_MOD_MASK_SHIFT);
    for (const Planned& p : plan) {
        if (p.typing) {
            const bool shifted = (p.typing->modifierState & XCB_MOD_MASK_SHIFT) && shift;
            if (shifted) send(strokes, shift, true);
            send(strokes, p.typing->keycode, true);
            send(strokes, p.typing->keycode, false);
            if (shifted) send(strokes, shift, false);
            continue;
        }
        const Spare* spare = spareFor(p.keysym, missing);
        if (!spare) continue;
        send(strokes, spare->keycode, true);
        send(strokes, spare->keycode, false);
    }
    if (capsLocked) setCapsLock(true);
    connection_.flush();
    if (!missing.empty()) scheduleRestore();
    return strokes;
}

void X11SyntheticKeys::setCapsLock(bool on) {
    xcb_xkb_latch_lock_state(connection_.xcb(), XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, on ? XCB_MOD_MASK_LOCK : 0,
                             0, 0, 0, 0, 0);
}

void X11SyntheticKeys::findSpares() {
    sparesFound_ = true;
    xcb_connection_t* c = connection_.xcb();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply{
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr)};
    connection_.flush();
    if (!reply) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    keysymsPerKeycode_ = static_cast<std::uint8_t>(std::max(per, 1));
    // From the top: the highest key codes are the least likely to be on a
    // keyboard.
    for (int k = count - 1; k >= 0 && spares_.size() < kMaxSpares; --k) {
        const bool empty = std::all_of(syms + k * per, syms + (k + 1) * per, [](xcb_keysym_t s) { return s == 0; });
        if (empty) spares_.push_back({static_cast<std::uint8_t>(first + k), 0, 0});
    }
}

X11SyntheticKeys::Spare* X11SyntheticKeys::spareFor(std::uint32_t keysym, const std::vector<std::uint32_t>& needed) {
    if (!sparesFound_) findSpares();
    if (spares_.empty()) return nullptr;
    ++uses_;
    for (Spare& s : spares_)
        if (s.keysym == keysym) {
            s.lastUse = uses_;
            return &s;
        }
    // An empty spare, else the one used longest ago that this text does not
    // need.
    Spare* pick = nullptr;
    for (Spare& s : spares_) {
        if (s.keysym == 0) {
            pick = &s;
            break;
        }
        if (std::ranges::find(needed, s.keysym) != needed.end()) continue;
        if (!pick || s.lastUse < pick->lastUse) pick = &s;
    }
    if (!pick) pick = &*std::ranges::min_element(spares_, {}, &Spare::lastUse);
    map(pick->keycode, keysym);
    pick->keysym = keysym;
    pick->lastUse = uses_;
    return pick;
}

void X11SyntheticKeys::map(std::uint8_t keycode, std::uint32_t keysym) {
    std::vector<xcb_keysym_t> syms(keysymsPerKeycode_, keysym);
    xcb_change_keyboard_mapping(connection_.xcb(), 1, keycode, keysymsPerKeycode_, syms.data());
}

void X11SyntheticKeys::scheduleRestore() {
    restore_ = runLoop_.postAfter(spareHoldTime, lifetime_, [this] {
        restoreSpares();
        connection_.flush();
    });
}

void X11SyntheticKeys::restoreSpares() {
    for (Spare& s : spares_) {
        if (s.keysym == 0) continue;
        map(s.keycode, 0);
        s.keysym = 0;
    }
}

std::size_t X11SyntheticKeys::mappedSpareCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(spares_, [](const Spare& s) { return s.keysym != 0; }));
}

}  // namespace dravel::platform::x11
