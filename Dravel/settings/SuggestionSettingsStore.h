#pragma once

#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsData.h"

#include "Platform/runloop/Clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// Every user-defaults key of the settings.
namespace settings_keys {
inline constexpr std::string_view globallyEnabled = "dravelGloballyEnabled";
inline constexpr std::string_view suggestionPauseState = "dravelSuggestionPauseState";
inline constexpr std::string_view disabledAppRules = "dravelDisabledAppRules";
inline constexpr std::string_view perAppShortcutOverrides = "dravelPerAppShortcutOverrides";
inline constexpr std::string_view doubleTapAcceptsEntireSuggestion = "dravelDoubleTapAcceptsEntireSuggestion";
inline constexpr std::string_view tabLeavesSingleLineFields = "dravelTabLeavesSingleLineFields";
inline constexpr std::string_view selectedIndicatorMode = "dravelSelectedIndicatorMode";
inline constexpr std::string_view showCaretIndicator = "dravelShowCaretIndicator";
inline constexpr std::string_view showAcceptanceHint = "dravelShowAcceptanceHint";
inline constexpr std::string_view suggestInIntegratedTerminals = "dravelSuggestInIntegratedTerminals";
inline constexpr std::string_view customSuggestionTextColorHex = "dravelCustomSuggestionTextColorHex";
inline constexpr std::string_view ghostTextOpacity = "dravelGhostTextOpacity";
inline constexpr std::string_view ghostTextSizeMultiplier = "dravelGhostTextSizeMultiplier";
inline constexpr std::string_view ghostFontSizeFloor = "dravelGhostFontSizeFloor";
inline constexpr std::string_view ghostFontSizeCeiling = "dravelGhostFontSizeCeiling";
inline constexpr std::string_view selectedEngine = "dravelSelectedEngine";
inline constexpr std::string_view openAICompatibleBaseURL = "dravelOpenAICompatibleBaseURL";
inline constexpr std::string_view openAICompatibleModelName = "dravelOpenAICompatibleModelName";
inline constexpr std::string_view openAICompatibleAPIMode = "dravelOpenAICompatibleAPIMode";
inline constexpr std::string_view selectedWordCountPreset = "dravelSelectedWordCountPreset";
inline constexpr std::string_view usingCustomWordCountRange = "dravelUsingCustomWordCountRange";
inline constexpr std::string_view customWordCountLowWords = "dravelCustomWordCountLowWords";
inline constexpr std::string_view customWordCountHighWords = "dravelCustomWordCountHighWords";
inline constexpr std::string_view clipboardContextEnabled = "dravelClipboardContextEnabled";
inline constexpr std::string_view surfaceContextEnabled = "dravelSurfaceContextEnabled";
inline constexpr std::string_view fastModeEnabled = "dravelFastModeEnabled";
inline constexpr std::string_view suppressCompletionsOnTypo = "dravelSuppressCompletionsOnTypo";
inline constexpr std::string_view offerTypoCorrections = "dravelOfferTypoCorrections";
inline constexpr std::string_view enabledSpellingDictionaryCodes = "dravelEnabledSpellingDictionaryCodes";
inline constexpr std::string_view automaticallyFixTypos = "dravelAutomaticallyFixTypos";
inline constexpr std::string_view performanceTrackingEnabled = "dravelPerformanceTrackingEnabled";
inline constexpr std::string_view lowPowerModeAutoDisableEnabled = "dravelLowPowerModeAutoDisableEnabled";
inline constexpr std::string_view menuBarIconVisible = "dravelMenuBarIconVisible";
inline constexpr std::string_view menuBarWordCountVisible = "dravelMenuBarWordCountVisible";
inline constexpr std::string_view mirrorPreference = "dravelMirrorPreference";
inline constexpr std::string_view userName = "dravelUserName";
inline constexpr std::string_view customRules = "dravelCustomRules";
inline constexpr std::string_view extendedContext = "dravelExtendedContext";
inline constexpr std::string_view responseLanguages = "dravelResponseLanguages";
inline constexpr std::string_view responseLanguage = "dravelResponseLanguage";
inline constexpr std::string_view debounceMilliseconds = "dravelDebounceMilliseconds";
inline constexpr std::string_view focusPollIntervalMilliseconds = "dravelFocusPollIntervalMilliseconds";
inline constexpr std::string_view multiLineEnabled = "dravelMultiLineEnabled";
inline constexpr std::string_view suggestWithinWords = "dravelSuggestWithinWords";
inline constexpr std::string_view showFollowingWords = "dravelShowFollowingWords";
inline constexpr std::string_view emojiPickerEnabled = "dravelEmojiPickerEnabled";
inline constexpr std::string_view macroExpansionEnabled = "dravelMacroExpansionEnabled";
inline constexpr std::string_view preferredEmojiSkinTone = "dravelPreferredEmojiSkinTone";
inline constexpr std::string_view preferredEmojiGender = "dravelPreferredEmojiGender";
inline constexpr std::string_view autoAcceptTrailingPunctuation = "dravelAutoAcceptTrailingPunctuation";
inline constexpr std::string_view addSpaceAfterAccept = "dravelAddSpaceAfterAccept";
inline constexpr std::string_view predictAheadWhileTyping = "dravelPredictAheadWhileTyping";
inline constexpr std::string_view streamSuggestionsWhileGenerating = "dravelStreamSuggestionsWhileGenerating";
inline constexpr std::string_view fadeInSuggestions = "dravelFadeInSuggestions";
inline constexpr std::string_view fadeInDurationSeconds = "dravelFadeInDurationSeconds";
inline constexpr std::string_view fadeInDurationDefaultRevision = "dravelFadeInDurationDefaultRevision";
inline constexpr std::string_view acceptanceKeyCode = "dravelAcceptanceKeyCode";
inline constexpr std::string_view acceptanceKeyModifiers = "dravelAcceptanceKeyModifiers";
inline constexpr std::string_view acceptanceKeyLabel = "dravelAcceptanceKeyLabel";
inline constexpr std::string_view fullAcceptanceKeyCode = "dravelFullAcceptanceKeyCode";
inline constexpr std::string_view fullAcceptanceKeyModifiers = "dravelFullAcceptanceKeyModifiers";
inline constexpr std::string_view fullAcceptanceKeyLabel = "dravelFullAcceptanceKeyLabel";
inline constexpr std::string_view globalToggleKeyCode = "dravelGlobalToggleKeyCode";
inline constexpr std::string_view globalToggleKeyModifiers = "dravelGlobalToggleKeyModifiers";
inline constexpr std::string_view globalToggleKeyLabel = "dravelGlobalToggleKeyLabel";
inline constexpr std::string_view acceptanceGranularity = "dravelAcceptanceGranularity";
inline constexpr std::string_view powerBasedModelSwitchingEnabled = "dravelPowerBasedModelSwitchingEnabled";
inline constexpr std::string_view appleLanguageFallbackEnabled = "dravelAppleLanguageFallbackEnabled";
inline constexpr std::string_view keepFallbackModelLoaded = "dravelKeepFallbackModelLoaded";
inline constexpr std::string_view batteryEngine = "dravelBatteryEngine";
inline constexpr std::string_view batteryModelFilename = "dravelBatteryModelFilename";
inline constexpr std::string_view batteryEndpointModelName = "dravelBatteryEndpointModelName";
inline constexpr std::string_view pluggedInEngine = "dravelPluggedInEngine";
inline constexpr std::string_view pluggedInModelFilename = "dravelPluggedInModelFilename";
inline constexpr std::string_view pluggedInEndpointModelName = "dravelPluggedInEndpointModelName";
inline constexpr std::string_view ghostTextBold = "dravelGhostTextBold";
inline constexpr std::string_view ghostTextItalic = "dravelGhostTextItalic";
inline constexpr std::string_view matchesHostTextSize = "dravelMatchesHostTextSize";
inline constexpr std::string_view showDevelopmentDebugOverlays = "dravelShowDevelopmentDebugOverlays";
inline constexpr std::string_view customIndicatorImageData = "dravelCustomIndicatorImageData";
// Read elsewhere, never written by the program.
inline constexpr std::string_view perDomainDisableEnabled = "dravelPerDomainDisableEnabled";
inline constexpr std::string_view disabledDomains = "dravelDisabledDomains";
}  // namespace settings_keys

// The normalisations shared by the loader and the model's setters.
namespace settings_rules {
inline constexpr double kDefaultGhostTextOpacity = 1.0;
inline constexpr double kDefaultGhostTextSizeMultiplier = 1.0;
inline constexpr double kDefaultGhostFontSizeFloor = 11.0;
inline constexpr double kDefaultGhostFontSizeCeiling = 48.0;
inline constexpr double kDefaultFadeInDurationSeconds = 0.1;
inline constexpr const char* kDefaultOpenAICompatibleBaseURL = "http://127.0.0.1:11434/v1";

double ghostTextOpacity(double value);         // not finite: 1.0; else 0.3...1.0
double ghostTextSizeMultiplier(double value);  // not finite: 1.0; else 0.7...1.3
double ghostFontSizeFloor(double value);       // not finite: 11; else 9...24
double ghostFontSizeCeiling(double value);     // not finite: 48; else 16...96
double fadeInDurationSeconds(double value);    // not finite: 0.1; else 0.05...0.3
// Trimmed, every "#" removed, upper-cased; six of "0123456789ABCDEF" or absent.
std::optional<std::string> colorHex(const std::optional<std::string>& value);
// low to 1...50, then high to low...50.
SuggestionWordRange customWordCountRange(std::int64_t low, std::int64_t high);
// The first 1200 characters.
std::string extendedContext(std::string_view value);
std::vector<std::string> customRules(const std::vector<std::string>& rules);
std::vector<std::string> responseLanguages(const std::vector<std::string>& languages);
}  // namespace settings_rules

// Reads the settings from user defaults with their defaults, repairs and
// migrations, and writes settings back. Main thread only; no state of its
// own beyond the defaults object and the collation locale of the
// application lists.
class SuggestionSettingsStore {
public:
    explicit SuggestionSettingsStore(platform::UserDefaults& userDefaults, std::string collationLocale = "")
        : userDefaults_(&userDefaults), collationLocale_(std::move(collationLocale)) {}

    platform::UserDefaults& userDefaults() const { return *userDefaults_; }
    const std::string& collationLocale() const { return collationLocale_; }

    // Reads every key, repairs it, then writes every normalised value back.
    // `now` decides whether a stored pause has ended. Never fails.
    SuggestionSettingsData load(const SuggestionConfiguration& configuration, platform::WallTime now) const;

    // Writers; each writes at once and reports nothing.
    void saveAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) const;
    void saveFullAcceptanceShortcut(const FullAcceptanceShortcut& shortcut) const;
    void saveGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding) const;
    void saveFadeInDuration(double seconds) const;
    void savePauseState(const std::optional<SuggestionPauseState>& pause) const;
    void saveDisabledAppRules(const std::vector<DisabledApplicationRule>& rules) const;
    void savePerAppShortcutOverrides(const std::vector<PerAppShortcutOverride>& overrides) const;
    void saveShowIndicator(bool show) const;
    void saveCustomSuggestionTextColorHex(const std::optional<std::string>& color) const;
    void saveExtendedContext(const std::string& text) const;
    void saveCustomWordCountRange(std::int64_t low, std::int64_t high) const;
    void saveSelectedWordCountPreset(SuggestionWordCountPreset preset) const;
    void saveMirrorPreference(MirrorPreference preference) const;
    void savePreferredEmojiSkinTone(EmojiSkinTone tone) const;
    void savePreferredEmojiGender(EmojiGender gender) const;
    void saveAcceptanceGranularity(AcceptanceGranularity granularity) const;
    void saveBatteryEngine(SuggestionEngineKind engine) const;
    void savePluggedInEngine(SuggestionEngineKind engine) const;

    // Plain writes in the store's encodings.
    void writeBool(std::string_view key, bool value) const;
    void writeInteger(std::string_view key, std::int64_t value) const;
    void writeDouble(std::string_view key, double value) const;
    void writeString(std::string_view key, const std::string& value) const;
    void writeStringList(std::string_view key, const std::vector<std::string>& values) const;
    void remove(std::string_view key) const;

private:
    platform::UserDefaults* userDefaults_;
    std::string collationLocale_;
};

}  // namespace dravel
