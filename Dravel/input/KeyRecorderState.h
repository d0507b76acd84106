#pragma once

#include "Dravel/settings/ShortcutBinding.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// ---- Key names

// The label of a key: its fixed name, else the characters it types (trimmed,
// upper case), else its fallback name, else "Key " and its code.
std::string keyName(std::uint16_t keyCode, std::optional<std::string_view> characters);
// "⌃⌥⇧⌘" for the members present, in that order.
std::string modifierSymbols(ShortcutModifierMask modifiers);
// The symbols, a space and the key name; the key name alone without
// modifiers.
std::string shortcutLabel(std::uint16_t keyCode, ShortcutModifierMask modifiers,
                          std::optional<std::string_view> characters);

// Names the action that already uses a shortcut, or none.
using ShortcutConflictChecker = std::function<std::optional<std::string>(std::uint16_t, ShortcutModifierMask)>;

// The key recorder's decisions: one key press (with its modifiers) at a time.
struct KeyRecorderState {
    static constexpr double doubleTapWindow = 0.3;

    struct Phase {
        enum class Kind { listening, awaitingSecondTap, rejected };
        Kind kind = Kind::listening;
        double firstTapTimestamp = 0;  // awaitingSecondTap
        std::string message;           // rejected
        static Phase listening() { return {}; }
        static Phase awaitingSecondTap(double t) { return {Kind::awaitingSecondTap, t, {}}; }
        static Phase rejected(std::string m) { return {Kind::rejected, 0, std::move(m)}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Outcome {
        enum class Kind { recorded, awaitingSecondTap, cancelled, doubleTapRecorded };
        Kind kind = Kind::cancelled;
        std::uint16_t keyCode = 0;           // recorded
        ShortcutModifierMask modifiers;      // recorded
        double firstTapTimestamp = 0;        // awaitingSecondTap
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    struct PressedKey {
        std::uint16_t keyCode = 0;
        ShortcutModifierMask modifiers;
    };

    Phase phase;
    ShortcutModifierMask liveModifiers;

    std::optional<Outcome> handleKeyDown(PressedKey key, bool isRepeat, std::optional<PressedKey> doubleTapKey,
                                         double timestamp, const ShortcutConflictChecker& conflictChecker);
    // What happens when the double-tap window of the first press at `t`
    // closes: a single press is refused.
    void handleDoubleTapTimeout(double firstTapTimestamp, std::optional<PressedKey> doubleTapKey,
                                const ShortcutConflictChecker& conflictChecker);
    std::string promptText(std::optional<std::string_view> doubleTapLabel) const;

    friend bool operator==(const KeyRecorderState& a, const KeyRecorderState& b) {
        return a.phase == b.phase && a.liveModifiers == b.liveModifiers;
    }
};

}  // namespace dravel
