#include "Platform/x11/X11KeyTypist.h"

#include "Platform/x11/XcbReply.h"

#include <xcb/xtest.h>
// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <set>
#include <vector>

namespace dravel::platform::x11 {

namespace {

// A stroke whose echo has not come back within this long never will.
constexpr Duration kEchoLimit = std::chrono::seconds(2);

X11SyntheticKeys::Output release(std::uint8_t keycode) {
    return {X11SyntheticKeys::Output::Kind::key, keycode, false, 0, 0, 0, 0};
}

}  // namespace

void X11KeyTypist::readModifierKeys(const X11KeyTexts& texts) {
    modifierKeys_ = {};
    modifierKey_.reset();
    XcbReply<xcb_get_modifier_mapping_reply_t> map{
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr)};
    if (!map) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    for (int bit = 0; bit < 8; ++bit)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[bit * perModifier + i];
            if (code == 0 || texts.isLock(code)) continue;
            modifierKeys_[static_cast<std::size_t>(bit)].push_back(code);
            modifierKey_.set(code);
        }
}

std::bitset<256> X11KeyTypist::keysDown() {
    std::bitset<256> down;
    XcbReply<xcb_query_keymap_reply_t> keymap{xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr)};
    if (!keymap) return down;
    for (std::size_t code = 0; code < 256; ++code)
        if (keymap->keys[code / 8] & (1u << (code % 8))) down.set(code);
    return down;
}

std::uint32_t X11KeyTypist::type(const Outputs& outputs, bool releasingKeyboard) {
    using Output = X11SyntheticKeys::Output;
    if (xcb_connection_has_error(connection_)) return 0;
    const bool presses =
        std::ranges::any_of(outputs, [](const Output& o) { return o.kind == Output::Kind::key && o.press; });
    // A program stopped while it has the server would stop every client with
    // it: between the answer about the keys and the last stroke there is
    // only arithmetic.
    xcb_grab_server(connection_);
    const std::uint32_t released = releasingKeyboard ? xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME).sequence : 0;
    emit(presses ? prepared(outputs, keysDown()) : outputs);
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return released;
}

X11KeyTypist::Outputs X11KeyTypist::prepared(const Outputs& outputs, const std::bitset<256>& downNow) const {
    using Output = X11SyntheticKeys::Output;
    Outputs balanced;
    balanced.reserve(outputs.size() + 2);
    std::bitset<256> down;
    std::bitset<256> touched;
    for (const Output& o : outputs) {
        if (o.kind == Output::Kind::key && !modifierKey_.test(o.keycode)) {
            if (o.press && downNow.test(o.keycode) && !touched.test(o.keycode)) balanced.push_back(release(o.keycode));
            touched.set(o.keycode);
            down.set(o.keycode, o.press);
        }
        balanced.push_back(o);
    }
    for (std::size_t code = 0; code < down.size(); ++code)
        if (down.test(code)) balanced.push_back(release(static_cast<std::uint8_t>(code)));
    return X11ModifierPlan::apply(modifierKeys_, downNow, balanced);
}

void X11KeyTypist::emit(const Outputs& strokes) {
    using Output = X11SyntheticKeys::Output;
    if (strokes.empty() || xcb_connection_has_error(connection_)) return;
    // The program's own strokes of a grabbed key go past the grab.
    std::set<std::uint8_t> lifted;
    for (const Output& o : strokes)
        if (o.kind == Output::Kind::key && o.press &&
            std::ranges::any_of(grabs_.held(), [&](const X11KeyGrabs::Key& k) { return k.first == o.keycode; }))
            lifted.insert(o.keycode);
    grabs_.lift(lifted);
    const MonotonicTime now = clock_.now();
    for (const Output& o : strokes) {
        switch (o.kind) {
            case Output::Kind::key:
                xcb_test_fake_input(connection_, o.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, o.keycode, XCB_CURRENT_TIME,
                                    XCB_NONE, 0, 0, 0);
                sent_.push_back({o.keycode, o.press, o.echo, now});
                break;
            case Output::Kind::capsLock:
                xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK,
                                         o.press ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
                break;
            case Output::Kind::mapKey: {
                const std::uint8_t width = std::max<std::uint8_t>(o.width, 1);
                std::vector<xcb_keysym_t> syms(width, o.keysym);
                xcb_change_keyboard_mapping(connection_, 1, o.keycode, width, syms.data());
                break;
            }
        }
    }
    grabs_.restore(lifted);
}

std::optional<X11KeyTypist::Echo> X11KeyTypist::takeEcho(std::uint8_t keycode, bool press) {
    const MonotonicTime now = clock_.now();
    while (!sent_.empty() && now - sent_.front().at > kEchoLimit) sent_.pop_front();
    const auto matches = [&](const Sent& s) { return s.keycode == keycode && s.press == press; };
    // A release of a key that was down on another keyboard only (one the
    // user holds, let go of for the program's strokes) never comes back.
    std::size_t first = 0;
    while (first < sent_.size() && !sent_[first].press && !matches(sent_[first])) ++first;
    if (first == sent_.size() || !matches(sent_[first])) return std::nullopt;
    const std::uint64_t event = sent_[first].echo;
    sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    return Echo{event, sent_.empty() || sent_.front().echo != event};
}

}  // namespace dravel::platform::x11
