#include "Dravel/input/KeyRecorderState.h"

#include "Platform/foundation/Text.h"

#include <array>
#include <utility>

namespace dravel {

namespace text = platform::text;

namespace {
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 23> kNamedKeyLabels{{
    {48, "Tab"},          {49, "Space"},       {51, "Delete"},      {53, "Escape"},    {117, "Forward Delete"},
    {36, "Return"},       {76, "Enter"},       {123, "Left Arrow"}, {124, "Right Arrow"}, {125, "Down Arrow"},
    {126, "Up Arrow"},    {122, "F1"},         {120, "F2"},         {99, "F3"},        {118, "F4"},
    {96, "F5"},           {97, "F6"},          {98, "F7"},          {100, "F8"},       {101, "F9"},
    {109, "F10"},         {103, "F11"},        {111, "F12"},
}};
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 3> kFallbackKeyLabels{{
    {10, "Key above Tab"},
    {50, "Key above Tab"},
    {93, "Key beside Right Shift"},
}};

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<std::pair<std::uint16_t, std::string_view>, N>& table,
                                       std::uint16_t keyCode) {
    for (const auto& [code, label] : table)
        if (code == keyCode) return label;
    return std::nullopt;
}
}  // namespace

std::string keyName(std::uint16_t keyCode, std::optional<std::string_view> characters) {
    if (auto label = lookup(kNamedKeyLabels, keyCode)) return std::string(*label);
    if (characters) {
        auto trimmed = text::trimmingWhitespace(*characters);
        if (!trimmed.empty()) return text::uppercased(trimmed);
    }
    if (auto label = lookup(kFallbackKeyLabels, keyCode)) return std::string(*label);
    return "Key " + std::to_string(keyCode);
}

std::string modifierSymbols(ShortcutModifierMask m) {
    std::string out;
    if (m.contains(ShortcutModifierMask::control())) out += "⌃";
    if (m.contains(ShortcutModifierMask::option())) out += "⌥";
    if (m.contains(ShortcutModifierMask::shift())) out += "⇧";
    if (m.contains(ShortcutModifierMask::command())) out += "⌘";
    return out;
}

std::string shortcutLabel(std::uint16_t keyCode, ShortcutModifierMask modifiers,
                          std::optional<std::string_view> characters) {
    std::string name = keyName(keyCode, characters);
    std::string symbols = modifierSymbols(modifiers);
    if (symbols.empty()) return name;
    return symbols + " " + name;
}

std::optional<KeyRecorderState::Outcome> KeyRecorderState::handleKeyDown(PressedKey key, bool isRepeat,
                                                                          std::optional<PressedKey> doubleTapKey,
                                                                          double timestamp,
                                                                          const ShortcutConflictChecker& checker) {
    if (key.keyCode == 53 && key.modifiers.isEmpty()) return Outcome{Outcome::Kind::cancelled};
    if (doubleTapKey && key.keyCode == doubleTapKey->keyCode && key.modifiers == doubleTapKey->modifiers) {
        if (isRepeat) return std::nullopt;
        if (phase.kind == Phase::Kind::awaitingSecondTap && timestamp - phase.firstTapTimestamp <= doubleTapWindow) {
            phase = Phase::listening();
            return Outcome{Outcome::Kind::doubleTapRecorded};
        }
        phase = Phase::awaitingSecondTap(timestamp);
        return Outcome{Outcome::Kind::awaitingSecondTap, 0, {}, timestamp};
    }
    if (checker) {
        if (auto name = checker(key.keyCode, key.modifiers)) {
            phase = Phase::rejected("Already used by " + *name + ". Try another key.");
            return std::nullopt;
        }
    }
    phase = Phase::listening();
    return Outcome{Outcome::Kind::recorded, key.keyCode, key.modifiers, 0};
}

void KeyRecorderState::handleDoubleTapTimeout(double firstTapTimestamp, std::optional<PressedKey> doubleTapKey,
                                              const ShortcutConflictChecker& checker) {
    if (phase.kind != Phase::Kind::awaitingSecondTap || phase.firstTapTimestamp != firstTapTimestamp) return;
    std::optional<std::string> name;
    if (doubleTapKey && checker) name = checker(doubleTapKey->keyCode, doubleTapKey->modifiers);
    phase = Phase::rejected("Already used by " + name.value_or("another shortcut") +
                            ". Press it twice quickly for a double tap.");
}

std::string KeyRecorderState::promptText(std::optional<std::string_view> doubleTapLabel) const {
    if (phase.kind == Phase::Kind::rejected) return phase.message;
    if (phase.kind == Phase::Kind::awaitingSecondTap && doubleTapLabel)
        return "Press " + std::string(*doubleTapLabel) + " again…";
    if (!liveModifiers.isEmpty()) return modifierSymbols(liveModifiers) + " + key…";
    return "Press a key…";
}

}  // namespace dravel
