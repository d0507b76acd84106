#include "Platform/x11/X11KeyTexts.h"

#include "Platform/foundation/Text.h"

#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace dravel::platform::x11 {

namespace {

// Modifiers under which a key press is a shortcut, not typing.
constexpr std::uint16_t kShortcutHolders = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

}  // namespace

X11KeyTexts::Keymap X11KeyTexts::share(xkb_keymap* keymap) {
    if (!keymap) return nullptr;
    return Keymap(xkb_keymap_ref(keymap), [](xkb_keymap* k) { xkb_keymap_unref(k); });
}

X11KeyTexts::X11KeyTexts(Keymap keymap) : keymap_(std::move(keymap)) {
    if (keymap_) state_ = xkb_state_new(keymap_.get());
}

X11KeyTexts::~X11KeyTexts() {
    if (state_) xkb_state_unref(state_);
}

X11KeyTexts::X11KeyTexts(X11KeyTexts&& other) noexcept
    : keymap_(std::move(other.keymap_)), state_(std::exchange(other.state_, nullptr)) {}

X11KeyTexts& X11KeyTexts::operator=(X11KeyTexts&& other) noexcept {
    if (this == &other) return *this;
    if (state_) xkb_state_unref(state_);
    keymap_ = std::move(other.keymap_);
    state_ = std::exchange(other.state_, nullptr);
    return *this;
}

bool X11KeyTexts::isModifierKeysym(std::uint32_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) || sym == XKB_KEY_Mode_switch ||
           sym == XKB_KEY_Num_Lock;
}

bool X11KeyTexts::isLockKeysym(std::uint32_t sym) {
    switch (sym) {
        case XKB_KEY_Caps_Lock:
        case XKB_KEY_Shift_Lock:
        case XKB_KEY_Num_Lock:
        case XKB_KEY_ISO_Lock:
        case XKB_KEY_ISO_Level2_Latch:
        case XKB_KEY_ISO_Level3_Latch:
        case XKB_KEY_ISO_Level3_Lock:
        case XKB_KEY_ISO_Level5_Latch:
        case XKB_KEY_ISO_Level5_Lock:
        case XKB_KEY_ISO_Group_Latch:
        case XKB_KEY_ISO_Group_Lock:
        case XKB_KEY_ISO_Next_Group:
        case XKB_KEY_ISO_Prev_Group:
        case XKB_KEY_ISO_First_Group:
        case XKB_KEY_ISO_Last_Group: return true;
        default: return false;
    }
}

std::uint32_t X11KeyTexts::firstSymbol(std::uint8_t keycode, std::uint32_t group) const {
    if (!keymap_) return XKB_KEY_NoSymbol;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
    if (layouts == 0) return XKB_KEY_NoSymbol;
    const xkb_keysym_t* syms = nullptr;
    const xkb_layout_index_t layout = group < layouts ? group : 0;
    return xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, layout, 0, &syms) > 0 ? syms[0]
                                                                                            : XKB_KEY_NoSymbol;
}

bool X11KeyTexts::isModifier(std::uint8_t keycode, std::uint32_t group) const {
    return isModifierKeysym(firstSymbol(keycode, group));
}

bool X11KeyTexts::isLock(std::uint8_t keycode) const { return isLockKeysym(firstSymbol(keycode, 0)); }

std::optional<std::string> X11KeyTexts::typedText(std::uint8_t keycode, std::uint16_t state,
                                                  std::uint32_t group) const {
    if (!state_) return std::nullopt;
    if (isModifier(keycode, group)) return std::string();
    if (state & kShortcutHolders) return std::nullopt;
    xkb_state_update_mask(state_, state & 0xff, 0, 0, 0, 0, group);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
    char buffer[16];
    const int n = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    if (n <= 1) return std::nullopt;  // no symbol, a dead key, a function key
    std::string text(buffer, static_cast<std::size_t>(n - 1));
    if (text::anyScalar(text, text::CharacterSet::controlCharacters)) return std::nullopt;
    return text;
}

std::uint8_t X11KeyTexts::keyOf(std::uint32_t keysym) const {
    if (!keymap_) return 0;
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_.get()), 255);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get()); code <= last; ++code)
        if (firstSymbol(static_cast<std::uint8_t>(code), 0) == keysym) return static_cast<std::uint8_t>(code);
    return 0;
}

}  // namespace dravel::platform::x11
