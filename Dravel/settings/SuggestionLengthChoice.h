#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"

#include <functional>
#include <optional>

namespace dravel {

// The suggestion length as one picker choice: a preset, or the custom range.
struct SuggestionLengthChoice {
    std::optional<SuggestionWordCountPreset> preset;  // absent: custom

    static SuggestionLengthChoice presetChoice(SuggestionWordCountPreset p) { return {p}; }
    static SuggestionLengthChoice custom() { return {std::nullopt}; }
    bool isCustom() const { return !preset.has_value(); }

    friend bool operator==(const SuggestionLengthChoice&, const SuggestionLengthChoice&) = default;
};

}  // namespace dravel

template <>
struct std::hash<dravel::SuggestionLengthChoice> {
    std::size_t operator()(const dravel::SuggestionLengthChoice& choice) const noexcept {
        return choice.preset ? static_cast<std::size_t>(*choice.preset) + 1 : 0;
    }
};
