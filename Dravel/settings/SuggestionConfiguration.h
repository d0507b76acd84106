#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

// The fixed tuning of the suggestion pipeline, built once by the composition
// root. The settings loader takes four defaults from it.
struct SuggestionConfiguration {
    std::int64_t maxPredictionTokens = 5;
    std::int64_t debounceMilliseconds = 20;
    double temperature = 0.1;
    std::int64_t topK = 20;
    double topP = 0.7;
    double minP = 0.08;
    double repetitionPenalty = 1.025;
    std::optional<std::uint32_t> randomSeed;
    std::int64_t maxPrefixWords = 2400;
    std::int64_t maxPrefixCharacters = 14000;
    std::int64_t maxPrefixWordsFoundationModel = 150;
    std::int64_t maxPrefixCharactersFoundationModel = 2500;
    std::int64_t maxSuffixCharacters = 192;
    std::int64_t llamaPromptTokenBudget = 3982;
    std::optional<std::string> defaultUserName;
    SuggestionWordCountPreset defaultWordCountPreset = SuggestionWordCountPreset::fourToSeven;
    std::int64_t focusPollIntervalMilliseconds = 50;

    // The application's configuration (the member defaults above).
    static SuggestionConfiguration standard() { return {}; }

    friend bool operator==(const SuggestionConfiguration&, const SuggestionConfiguration&) = default;
};

}  // namespace dravel
