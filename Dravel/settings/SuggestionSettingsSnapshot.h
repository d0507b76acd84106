#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace dravel {

// The immutable settings the suggestion pipeline reads. Sets compare as
// sets, lists in order.
struct SuggestionSettingsSnapshot {
    bool isGloballyEnabled = true;
    bool isTemporarilyPaused = false;
    std::unordered_set<std::string> disabledAppBundleIdentifiers;
    bool suggestInIntegratedTerminals = false;
    bool isLowPowerModeAutoDisableEnabled = true;
    SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
    SuggestionWordCountPreset selectedWordCountPreset = SuggestionWordCountPreset::fourToSeven;
    bool isUsingCustomWordCountRange = false;
    SuggestionWordRange customWordCountRange{5, 15};
    bool isClipboardContextEnabled = false;
    bool isSurfaceContextEnabled = true;
    std::string userName;
    std::vector<std::string> customRules;
    std::string extendedContext;
    std::vector<std::string> responseLanguages;
    std::int64_t debounceMilliseconds = 20;
    std::int64_t focusPollIntervalMilliseconds = 50;
    bool isMultiLineEnabled = false;
    bool suggestWithinWords = true;
    bool showFollowingWords = true;
    bool autoAcceptTrailingPunctuation = true;
    bool addSpaceAfterAccept = false;
    bool streamSuggestionsWhileGenerating = false;
    bool predictAheadWhileTyping = true;
    bool isFastModeEnabled = false;
    MirrorPreference mirrorPreference = MirrorPreference::automatic;
    AcceptanceGranularity acceptanceGranularity = AcceptanceGranularity::word;
    bool suppressCompletionsOnTypo = true;
    bool offerTypoCorrections = true;
    std::vector<std::string> enabledSpellingDictionaryCodes;
    bool automaticallyFixTypos = false;
    bool doubleTapAcceptsEntireSuggestion = false;
    bool tabLeavesSingleLineFields = false;
    std::unordered_set<std::string> fullAcceptanceOverrideBundleIdentifiers;

    friend bool operator==(const SuggestionSettingsSnapshot&, const SuggestionSettingsSnapshot&) = default;
};

// The engine and model for one power source.
struct PowerProfile {
    struct Llama {
        std::string filename;
        friend bool operator==(const Llama&, const Llama&) = default;
    };
    struct OpenAICompatible {
        std::string modelName;
        friend bool operator==(const OpenAICompatible&, const OpenAICompatible&) = default;
    };
    struct AppleIntelligence {
        friend bool operator==(const AppleIntelligence&, const AppleIntelligence&) = default;
    };
    std::variant<Llama, OpenAICompatible, AppleIntelligence> value;

    friend bool operator==(const PowerProfile&, const PowerProfile&) = default;
};

}  // namespace dravel
