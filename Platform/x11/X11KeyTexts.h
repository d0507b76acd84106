#pragma once

// What key presses type, read from a keymap of its own: an XKB keymap never
// changes once made, so a thread other than the one that read it may keep a
// reference and ask it, with a key state of its own. It tells the text a
// press gives a plain text field under the modifiers it went down with (the
// key gate undoes such presses with BackSpace when they must come after
// another key), which keys are modifiers or locks, and the key of a symbol.
// Not thread-safe: its owner serialises the calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_keymap;
struct xkb_state;

namespace dravel::platform::x11 {

class X11KeyTexts {
public:
    using Keymap = std::shared_ptr<xkb_keymap>;
    // A reference of its own to `keymap` (none for null).
    static Keymap share(xkb_keymap* keymap);

    explicit X11KeyTexts(Keymap keymap = nullptr);
    ~X11KeyTexts();
    X11KeyTexts(X11KeyTexts&&) noexcept;
    X11KeyTexts& operator=(X11KeyTexts&&) noexcept;

    bool ready() const { return state_ != nullptr; }

    // The text a press of `keycode` under the core modifiers `state`, in the
    // layout group `group`, puts into a plain text field: empty for a
    // modifier or lock key, which types nothing; none for a key that does
    // something else or that nobody can tell the effect of: a control
    // character (Tab, Return, BackSpace, Escape, Delete), a press with
    // Control, Alt or Super held (a shortcut), a dead key (it waits for the
    // next), a key without a symbol.
    std::optional<std::string> typedText(std::uint8_t keycode, std::uint16_t state, std::uint32_t group) const;
    // The key that gives `keysym` on its first level in the first layout
    // group (0: none).
    std::uint8_t keyOf(std::uint32_t keysym) const;
    // Whether the key's first symbol locks (Caps Lock, Num Lock, Shift
    // Lock...): a press toggles, so it is never pressed for its modifier.
    bool isLock(std::uint8_t keycode) const;
    // Whether the key's first symbol in `group` is a modifier or a lock.
    bool isModifier(std::uint8_t keycode, std::uint32_t group) const;

    static bool isModifierKeysym(std::uint32_t keysym);
    static bool isLockKeysym(std::uint32_t keysym);

private:
    std::uint32_t firstSymbol(std::uint8_t keycode, std::uint32_t group) const;

    Keymap keymap_;
    xkb_state* state_ = nullptr;
};

}  // namespace dravel::platform::x11
