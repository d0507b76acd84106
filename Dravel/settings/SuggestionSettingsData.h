#pragma once

#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/settings/SuggestionPauseState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// Every persisted setting at one moment, in eight sections. Defaults,
// clamps and migrations belong to the store; these records hold values only.

struct SuggestionGeneralSettings {
    bool isGloballyEnabled = true;
    std::optional<SuggestionPauseState> pauseState;
    std::vector<DisabledApplicationRule> disabledAppRules;
    bool suggestInIntegratedTerminals = false;
    bool isPerformanceTrackingEnabled = false;
    bool isLowPowerModeAutoDisableEnabled = true;
    friend bool operator==(const SuggestionGeneralSettings&, const SuggestionGeneralSettings&) = default;
};

struct SuggestionEngineSettings {
    SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
    std::string openAICompatibleBaseURL;
    std::string openAICompatibleModelName;
    OpenAICompatibleAPIMode openAICompatibleAPIMode = OpenAICompatibleAPIMode::chatCompletions;
    bool isPowerBasedModelSwitchingEnabled = false;
    SuggestionEngineKind batteryEngine = SuggestionEngineKind::llamaOpenSource;
    std::string batteryModelFilename;
    std::string batteryEndpointModelName;
    SuggestionEngineKind pluggedInEngine = SuggestionEngineKind::llamaOpenSource;
    std::string pluggedInModelFilename;
    std::string pluggedInEndpointModelName;
    bool isAppleLanguageFallbackEnabled = true;
    bool keepsFallbackModelLoaded = false;
    friend bool operator==(const SuggestionEngineSettings&, const SuggestionEngineSettings&) = default;
};

struct SuggestionCompletionSettings {
    SuggestionWordCountPreset selectedWordCountPreset = SuggestionWordCountPreset::fourToSeven;
    bool isUsingCustomWordCountRange = false;
    std::int64_t customWordCountLowWords = 5;
    std::int64_t customWordCountHighWords = 15;
    std::int64_t debounceMilliseconds = 20;
    std::int64_t focusPollIntervalMilliseconds = 50;
    bool isMultiLineEnabled = false;
    bool suggestWithinWords = true;
    bool showFollowingWords = true;
    bool autoAcceptTrailingPunctuation = true;
    bool addSpaceAfterAccept = false;
    bool streamSuggestionsWhileGenerating = false;
    bool predictAheadWhileTyping = true;
    AcceptanceGranularity acceptanceGranularity = AcceptanceGranularity::word;
    friend bool operator==(const SuggestionCompletionSettings&, const SuggestionCompletionSettings&) = default;
};

struct SuggestionContextSettings {
    bool isClipboardContextEnabled = false;
    bool isSurfaceContextEnabled = true;
    bool isFastModeEnabled = false;
    std::string userName;
    std::vector<std::string> customRules;
    std::vector<std::string> responseLanguages;
    std::string extendedContext;
    friend bool operator==(const SuggestionContextSettings&, const SuggestionContextSettings&) = default;
};

struct SuggestionCorrectionSettings {
    bool suppressCompletionsOnTypo = true;
    bool offerTypoCorrections = true;
    std::vector<std::string> enabledSpellingDictionaryCodes;
    bool automaticallyFixTypos = false;
    friend bool operator==(const SuggestionCorrectionSettings&, const SuggestionCorrectionSettings&) = default;
};

struct SuggestionPresentationSettings {
    bool showIndicator = true;
    bool showAcceptanceHint = true;
    std::optional<std::string> customSuggestionTextColorHex;
    double ghostTextOpacity = 1.0;
    double ghostTextSizeMultiplier = 1.0;
    double ghostFontSizeFloor = 11.0;
    double ghostFontSizeCeiling = 48.0;
    bool isMenuBarIconVisible = true;
    bool isMenuBarWordCountVisible = true;
    MirrorPreference mirrorPreference = MirrorPreference::automatic;
    bool fadeInSuggestions = true;
    double fadeInDurationSeconds = 0.1;
    bool isGhostTextBold = false;
    bool isGhostTextItalic = false;
    bool matchesHostTextSize = false;
    bool showDevelopmentDebugOverlays = false;
    friend bool operator==(const SuggestionPresentationSettings&, const SuggestionPresentationSettings&) = default;
};

struct SuggestionInlineFeatureSettings {
    bool isEmojiPickerEnabled = true;
    bool isMacroExpansionEnabled = true;
    EmojiSkinTone preferredEmojiSkinTone = EmojiSkinTone::neutral;
    EmojiGender preferredEmojiGender = EmojiGender::neutral;
    friend bool operator==(const SuggestionInlineFeatureSettings&, const SuggestionInlineFeatureSettings&) = default;
};

struct SuggestionShortcutSettings {
    SuggestionShortcutBindingSettings acceptance = SuggestionShortcutBindingSettings::tab();
    FullAcceptanceShortcut fullAcceptance = FullAcceptanceShortcut::defaultValue();
    SuggestionShortcutBindingSettings globalToggle = SuggestionShortcutBindingSettings::unassigned();
    std::vector<PerAppShortcutOverride> perAppOverrides;
    bool tabLeavesSingleLineFields = false;
    friend bool operator==(const SuggestionShortcutSettings&, const SuggestionShortcutSettings&) = default;
};

struct SuggestionSettingsData {
    SuggestionGeneralSettings general;
    SuggestionEngineSettings engine;
    SuggestionCompletionSettings completion;
    SuggestionContextSettings context;
    SuggestionCorrectionSettings correction;
    SuggestionPresentationSettings presentation;
    SuggestionInlineFeatureSettings inlineFeatures;
    SuggestionShortcutSettings shortcuts;
    friend bool operator==(const SuggestionSettingsData&, const SuggestionSettingsData&) = default;
};

}  // namespace dravel
