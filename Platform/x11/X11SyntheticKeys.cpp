#include "Platform/x11/X11SyntheticKeys.h"

#include "Platform/foundation/Text.h"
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

X11SyntheticKeys::X11SyntheticKeys(X11Connection& connection, X11Keyboard& keyboard, RunLoop& runLoop,
                                   std::function<void(Outputs)> send)
    : connection_(connection), keyboard_(keyboard), runLoop_(runLoop), send_(std::move(send)) {}

X11SyntheticKeys::~X11SyntheticKeys() {
    lifetime_.invalidate();
    if (Outputs out = restoreSpares(); !out.empty() && send_) send_(std::move(out));
}

namespace {

void stroke(X11SyntheticKeys::Outputs& out, std::uint8_t keycode, bool press, std::uint16_t modifiers = 0) {
    out.push_back({X11SyntheticKeys::Output::Kind::key, keycode, press, 0, 0, 0, modifiers});
}

}  // namespace

void X11SyntheticKeys::key(Outputs& out, std::uint8_t keycode, std::uint16_t modifierState, bool down) const {
    stroke(out, keycode, down, down ? modifierState : 0);
}

void X11SyntheticKeys::text(Outputs& out, std::string_view utf8, std::uint32_t group, std::uint16_t lockedModifiers) {
    // Caps Lock would change the case of what the keys type (an application
    // converts even a spare key's symbol): it is off while the text is typed.
    const bool capsLocked = (lockedModifiers & XCB_MOD_MASK_LOCK) != 0;
    if (capsLocked) out.push_back({Output::Kind::capsLock, 0, false, 0, 0, 0});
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
    for (std::uint32_t keysym : missing) spareFor(out, keysym, missing);
    for (const Planned& p : plan) {
        if (p.typing) {
            stroke(out, p.typing->keycode, true, p.typing->modifierState & XCB_MOD_MASK_SHIFT);
            stroke(out, p.typing->keycode, false);
            continue;
        }
        const Spare* spare = spareFor(out, p.keysym, missing);
        if (!spare) continue;
        stroke(out, spare->keycode, true);
        stroke(out, spare->keycode, false);
    }
    if (capsLocked) out.push_back({Output::Kind::capsLock, 0, true, 0, 0, 0});
    if (!missing.empty()) scheduleRestore();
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

X11SyntheticKeys::Spare* X11SyntheticKeys::spareFor(Outputs& out, std::uint32_t keysym,
                                                    const std::vector<std::uint32_t>& needed) {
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
    map(out, pick->keycode, keysym);
    pick->keysym = keysym;
    pick->lastUse = uses_;
    return pick;
}

void X11SyntheticKeys::map(Outputs& out, std::uint8_t keycode, std::uint32_t keysym) const {
    out.push_back({Output::Kind::mapKey, keycode, false, keysym, keysymsPerKeycode_, 0});
}

void X11SyntheticKeys::scheduleRestore() {
    restore_ = runLoop_.postAfter(spareHoldTime, lifetime_, [this] {
        if (Outputs out = restoreSpares(); !out.empty() && send_) send_(std::move(out));
    });
}

X11SyntheticKeys::Outputs X11SyntheticKeys::restoreSpares() {
    Outputs out;
    for (Spare& s : spares_) {
        if (s.keysym == 0) continue;
        map(out, s.keycode, 0);
        s.keysym = 0;
    }
    return out;
}

std::size_t X11SyntheticKeys::mappedSpareCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(spares_, [](const Spare& s) { return s.keysym != 0; }));
}

}  // namespace dravel::platform::x11
