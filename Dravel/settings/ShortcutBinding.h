#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace dravel {

// The modifier keys held with a shortcut key, as one 32-bit raw value.
// Bits beyond the four members are kept as stored.
struct ShortcutModifierMask {
    std::uint32_t rawValue = 0;

    static constexpr std::uint32_t commandBit = 1;
    static constexpr std::uint32_t shiftBit = 2;
    static constexpr std::uint32_t optionBit = 4;
    static constexpr std::uint32_t controlBit = 8;

    static constexpr ShortcutModifierMask command() { return {commandBit}; }
    static constexpr ShortcutModifierMask shift() { return {shiftBit}; }
    static constexpr ShortcutModifierMask option() { return {optionBit}; }
    static constexpr ShortcutModifierMask control() { return {controlBit}; }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(ShortcutModifierMask other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr ShortcutModifierMask unionWith(ShortcutModifierMask other) const { return {rawValue | other.rawValue}; }
    constexpr ShortcutModifierMask intersection(ShortcutModifierMask other) const { return {rawValue & other.rawValue}; }
    constexpr ShortcutModifierMask subtracting(ShortcutModifierMask other) const { return {rawValue & ~other.rawValue}; }
    constexpr ShortcutModifierMask symmetricDifference(ShortcutModifierMask other) const {
        return {rawValue ^ other.rawValue};
    }
    constexpr bool isSubset(ShortcutModifierMask of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(ShortcutModifierMask with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(ShortcutModifierMask other) { rawValue |= other.rawValue; }
    constexpr void remove(ShortcutModifierMask other) { rawValue &= ~other.rawValue; }

    friend constexpr bool operator==(ShortcutModifierMask, ShortcutModifierMask) = default;
};

inline constexpr std::uint16_t kUnassignedKeyCode = 65535;

// One keyboard shortcut: key code (65535: no key), modifiers and the label
// the settings show.
struct SuggestionShortcutBindingSettings {
    std::uint16_t keyCode = kUnassignedKeyCode;
    ShortcutModifierMask modifiers;
    std::string label = "None";

    static SuggestionShortcutBindingSettings unassigned() { return {kUnassignedKeyCode, {}, "None"}; }
    static SuggestionShortcutBindingSettings tab() { return {48, {}, "Tab"}; }
    static SuggestionShortcutBindingSettings graveAccent() { return {50, {}, "`"}; }

    bool isAssigned() const { return keyCode != kUnassignedKeyCode; }
    // The same key combination: key code and modifiers, labels aside.
    bool sameKeyCombination(const SuggestionShortcutBindingSettings& other) const {
        return keyCode == other.keyCode && modifiers == other.modifiers;
    }

    // {"keyCode": n, "modifiers": n, "label": "..."}.
    nlohmann::json toJSON() const;
    // All three members with their types and ranges, or no value.
    static std::optional<SuggestionShortcutBindingSettings> fromJSON(const nlohmann::json& json);

    friend bool operator==(const SuggestionShortcutBindingSettings&, const SuggestionShortcutBindingSettings&) = default;
};

// What accepts the whole suggestion: a dedicated key, nothing, or a quick
// second press of the accept-word key.
class FullAcceptanceShortcut {
public:
    struct Unbound {
        friend bool operator==(Unbound, Unbound) = default;
    };
    struct DoubleTapOfAcceptWord {
        friend bool operator==(DoubleTapOfAcceptWord, DoubleTapOfAcceptWord) = default;
    };

    // The default: the grave-accent key without modifiers.
    FullAcceptanceShortcut() : value_(SuggestionShortcutBindingSettings::graveAccent()) {}

    static FullAcceptanceShortcut key(SuggestionShortcutBindingSettings binding) {
        return FullAcceptanceShortcut(std::move(binding));
    }
    static FullAcceptanceShortcut unbound() { return FullAcceptanceShortcut(Unbound{}); }
    static FullAcceptanceShortcut doubleTapOfAcceptWord() { return FullAcceptanceShortcut(DoubleTapOfAcceptWord{}); }
    // The grave-accent key without modifiers.
    static FullAcceptanceShortcut defaultValue() { return key(SuggestionShortcutBindingSettings::graveAccent()); }

    bool isKey() const { return std::holds_alternative<SuggestionShortcutBindingSettings>(value_); }
    bool isUnbound() const { return std::holds_alternative<Unbound>(value_); }
    bool isDoubleTapOfAcceptWord() const { return std::holds_alternative<DoubleTapOfAcceptWord>(value_); }
    // The key's binding; absent for the other two cases.
    const SuggestionShortcutBindingSettings* binding() const {
        return std::get_if<SuggestionShortcutBindingSettings>(&value_);
    }
    // The key's binding, or the unassigned binding.
    SuggestionShortcutBindingSettings effectiveBinding() const {
        if (auto b = binding()) return *b;
        return SuggestionShortcutBindingSettings::unassigned();
    }
    // Key code 50 without modifiers, whatever the label.
    bool isDefault() const {
        auto b = binding();
        return b && b->keyCode == 50 && b->modifiers.isEmpty();
    }
    // "None"; the key's label; for the double press, the accept-word label
    // twice with a space between (or "None" when that key is unassigned).
    std::string displayLabel(const SuggestionShortcutBindingSettings& acceptWordBinding) const;

    friend bool operator==(const FullAcceptanceShortcut&, const FullAcceptanceShortcut&) = default;

private:
    using Value = std::variant<SuggestionShortcutBindingSettings, Unbound, DoubleTapOfAcceptWord>;
    // Each case is built in place: no variant is moved from.
    explicit FullAcceptanceShortcut(SuggestionShortcutBindingSettings binding)
        : value_(std::in_place_type<SuggestionShortcutBindingSettings>, std::move(binding)) {}
    explicit FullAcceptanceShortcut(Unbound) : value_(std::in_place_type<Unbound>) {}
    explicit FullAcceptanceShortcut(DoubleTapOfAcceptWord) : value_(std::in_place_type<DoubleTapOfAcceptWord>) {}
    Value value_;
};

}  // namespace dravel
