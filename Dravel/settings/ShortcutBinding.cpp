#include "Dravel/settings/ShortcutBinding.h"

#include <limits>

namespace dravel {
namespace {

// A JSON number that is a whole number in [0, max]. Fractions and
// negative values do not decode.
std::optional<std::uint64_t> wholeNumber(const nlohmann::json& value, std::uint64_t max) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= max) return v;
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= 0 && static_cast<std::uint64_t>(v) <= max) return static_cast<std::uint64_t>(v);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d >= 0 && d <= static_cast<double>(max) && d == static_cast<double>(static_cast<std::uint64_t>(d))) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

}  // namespace

nlohmann::json SuggestionShortcutBindingSettings::toJSON() const {
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers.rawValue}, {"label", label}};
}

std::optional<SuggestionShortcutBindingSettings> SuggestionShortcutBindingSettings::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto keyCode = json.find("keyCode");
    auto modifiers = json.find("modifiers");
    auto label = json.find("label");
    if (keyCode == json.end() || modifiers == json.end() || label == json.end()) return std::nullopt;
    auto code = wholeNumber(*keyCode, std::numeric_limits<std::uint16_t>::max());
    auto mask = wholeNumber(*modifiers, std::numeric_limits<std::uint32_t>::max());
    if (!code || !mask || !label->is_string()) return std::nullopt;
    return SuggestionShortcutBindingSettings{static_cast<std::uint16_t>(*code),
                                             ShortcutModifierMask{static_cast<std::uint32_t>(*mask)},
                                             label->get<std::string>()};
}

std::string FullAcceptanceShortcut::displayLabel(const SuggestionShortcutBindingSettings& acceptWordBinding) const {
    if (auto b = binding()) return b->label;
    if (isDoubleTapOfAcceptWord() && acceptWordBinding.isAssigned()) {
        return acceptWordBinding.label + " " + acceptWordBinding.label;
    }
    return "None";
}

}  // namespace dravel
