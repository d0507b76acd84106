#pragma once

#include "Dravel/settings/ShortcutBinding.h"
#include "Platform/events/Events.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The mask of a Quartz event's flags: Command, Shift, Option and Control add
// their members; every other flag is ignored.
constexpr ShortcutModifierMask shortcutModifierMask(platform::EventFlags eventFlags) {
    std::uint32_t raw = 0;
    if (eventFlags & platform::kEventFlagMaskCommand) raw |= ShortcutModifierMask::commandBit;
    if (eventFlags & platform::kEventFlagMaskShift) raw |= ShortcutModifierMask::shiftBit;
    if (eventFlags & platform::kEventFlagMaskAlternate) raw |= ShortcutModifierMask::optionBit;
    if (eventFlags & platform::kEventFlagMaskControl) raw |= ShortcutModifierMask::controlBit;
    return ShortcutModifierMask{raw};
}

// A key binding as the input monitor compares it: exact key code and mask.
struct KeyBinding {
    std::uint16_t keyCode = kUnassignedKeyCode;
    ShortcutModifierMask modifiers;

    // Key code 65535 never matches; modifiers must be equal, not a subset.
    constexpr bool matches(std::uint16_t pressedKeyCode, ShortcutModifierMask pressed) const {
        return keyCode != kUnassignedKeyCode && keyCode == pressedKeyCode && modifiers == pressed;
    }
    friend constexpr bool operator==(KeyBinding, KeyBinding) = default;
};

// A classified key-down.
struct CapturedInputEvent {
    enum class Kind { acceptance, fullAcceptance, textMutation, navigation, shortcutMutation, dismissal, other };

    Kind kind = Kind::other;
    std::uint16_t keyCode = 0;
    std::string characters;
    platform::EventFlags flags = 0;
    bool isAutorepeat = false;
    // An accept key whose later keys already reached the host (set only by
    // the accept tap, from the event's field of that name): the host's text
    // shows more now than it did when the key went down.
    bool laterKeysDelivered = false;

    friend bool operator==(const CapturedInputEvent&, const CapturedInputEvent&) = default;
};

std::string_view rawValue(CapturedInputEvent::Kind kind);
// Exactly the seven raw values; anything else gives none.
std::optional<CapturedInputEvent::Kind> capturedInputEventKind(std::string_view rawValue);

// A key-down before classification.
struct InputMonitorKeyEvent {
    std::uint16_t keyCode = 0;
    std::string characters;
    platform::EventFlags flags = 0;
    bool isAutorepeat = false;
    bool laterKeysDelivered = false;  // the accept tap's, as on `CapturedInputEvent`
    friend bool operator==(const InputMonitorKeyEvent&, const InputMonitorKeyEvent&) = default;
};

enum class InputMonitorAcceptTapDecision { notHandled, passThrough, consume };

}  // namespace dravel
