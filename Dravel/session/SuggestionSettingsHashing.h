#pragma once

// Hashing of the settings value types that serve as picker selections and
// set members, consistent with their equality.

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"

#include <functional>
#include <string>

template <>
struct std::hash<dravel::SuggestionWordRange> {
    std::size_t operator()(const dravel::SuggestionWordRange& range) const noexcept {
        const std::size_t a = std::hash<std::int64_t>{}(range.lowWords);
        return a ^ (std::hash<std::int64_t>{}(range.highWords) + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2));
    }
};

template <>
struct std::hash<dravel::PowerProfile> {
    std::size_t operator()(const dravel::PowerProfile& profile) const noexcept {
        const std::size_t kind = profile.value.index();
        std::size_t payload = 0;
        if (const auto* llama = std::get_if<dravel::PowerProfile::Llama>(&profile.value)) {
            payload = std::hash<std::string>{}(llama->filename);
        } else if (const auto* endpoint = std::get_if<dravel::PowerProfile::OpenAICompatible>(&profile.value)) {
            payload = std::hash<std::string>{}(endpoint->modelName);
        }
        return payload ^ (kind + 0x9E3779B97F4A7C15ULL + (payload << 6) + (payload >> 2));
    }
};
