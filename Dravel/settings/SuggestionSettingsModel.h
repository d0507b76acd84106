#pragma once

#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/SettingsSnapshotPublisher.h"
#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/settings/SuggestionLengthChoice.h"
#include "Dravel/settings/SuggestionPauseState.h"
#include "Dravel/settings/SuggestionSettingsData.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/settings/SuggestionSettingsStore.h"

#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// The three shortcut actions, in order.
enum class ShortcutAction { acceptWord, acceptEntireSuggestion, toggleGlimbo };
inline constexpr std::array kAllShortcutActions{ShortcutAction::acceptWord, ShortcutAction::acceptEntireSuggestion,
                                                ShortcutAction::toggleGlimbo};
std::string_view title(ShortcutAction action);  // "Accept Word", "Accept Entire Suggestion", "Toggle Dravel"

// The endpoint credential store's deletion of its API key, as the settings
// reset needs it. The composition root binds it to the credential store's
// `deleteAPIKey()`; an error is the failure's user-facing description. An
// empty hook deletes nothing (and raises no revision).
using EndpointAPIKeyDeletion = std::function<std::expected<void, std::string>()>;

// Told before any published setting changes.
struct SettingsWillChange {};

// The one observable settings object of the process, used on the main
// thread. Every setting is a published value; every operation normalises,
// does nothing when the value is unchanged, and otherwise stores and
// publishes the value and writes its user-defaults key, all within the call.
class SuggestionSettingsModel {
public:
    SuggestionSettingsModel(SuggestionConfiguration configuration, platform::UserDefaults& userDefaults,
                            platform::RunLoop& runLoop, SuggestionCalendar calendar = {},
                            EndpointAPIKeyDeletion deleteEndpointAPIKey = {});
    ~SuggestionSettingsModel();
    SuggestionSettingsModel(const SuggestionSettingsModel&) = delete;
    SuggestionSettingsModel& operator=(const SuggestionSettingsModel&) = delete;

    // ---- Published settings (declaration order) ----------------------------
#define DRAVEL_SETTING_ACCESSOR(Type, name) \
    const SettingValue<Type>& name() const { return name##_; }
    DRAVEL_SETTING_ACCESSOR(bool, isGloballyEnabled)
    DRAVEL_SETTING_ACCESSOR(std::optional<SuggestionPauseState>, pauseState)
    DRAVEL_SETTING_ACCESSOR(bool, showIndicator)
    DRAVEL_SETTING_ACCESSOR(bool, showAcceptanceHint)
    DRAVEL_SETTING_ACCESSOR(bool, showDevelopmentDebugOverlays)
    DRAVEL_SETTING_ACCESSOR(std::vector<DisabledApplicationRule>, disabledAppRules)
    DRAVEL_SETTING_ACCESSOR(bool, suggestInIntegratedTerminals)
    DRAVEL_SETTING_ACCESSOR(std::optional<std::string>, customSuggestionTextColorHex)
    DRAVEL_SETTING_ACCESSOR(double, ghostTextOpacity)
    DRAVEL_SETTING_ACCESSOR(double, ghostTextSizeMultiplier)
    DRAVEL_SETTING_ACCESSOR(double, ghostFontSizeFloor)
    DRAVEL_SETTING_ACCESSOR(double, ghostFontSizeCeiling)
    DRAVEL_SETTING_ACCESSOR(SuggestionEngineKind, selectedEngine)
    DRAVEL_SETTING_ACCESSOR(std::string, openAICompatibleBaseURL)
    DRAVEL_SETTING_ACCESSOR(std::string, openAICompatibleModelName)
    DRAVEL_SETTING_ACCESSOR(OpenAICompatibleAPIMode, openAICompatibleAPIMode)
    DRAVEL_SETTING_ACCESSOR(std::uint64_t, endpointCredentialRevision)
    DRAVEL_SETTING_ACCESSOR(SuggestionWordCountPreset, selectedWordCountPreset)
    DRAVEL_SETTING_ACCESSOR(bool, isUsingCustomWordCountRange)
    DRAVEL_SETTING_ACCESSOR(std::int64_t, customWordCountLowWords)
    DRAVEL_SETTING_ACCESSOR(std::int64_t, customWordCountHighWords)
    DRAVEL_SETTING_ACCESSOR(bool, isClipboardContextEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isSurfaceContextEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isFastModeEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, suppressCompletionsOnTypo)
    DRAVEL_SETTING_ACCESSOR(bool, offerTypoCorrections)
    DRAVEL_SETTING_ACCESSOR(std::vector<std::string>, enabledSpellingDictionaryCodes)
    DRAVEL_SETTING_ACCESSOR(bool, automaticallyFixTypos)
    DRAVEL_SETTING_ACCESSOR(bool, isPerformanceTrackingEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isLowPowerModeAutoDisableEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isMenuBarIconVisible)
    DRAVEL_SETTING_ACCESSOR(bool, isMenuBarWordCountVisible)
    DRAVEL_SETTING_ACCESSOR(MirrorPreference, mirrorPreference)
    DRAVEL_SETTING_ACCESSOR(std::string, userName)
    DRAVEL_SETTING_ACCESSOR(std::vector<std::string>, customRules)
    DRAVEL_SETTING_ACCESSOR(std::vector<std::string>, responseLanguages)
    DRAVEL_SETTING_ACCESSOR(std::string, extendedContext)
    DRAVEL_SETTING_ACCESSOR(std::int64_t, debounceMilliseconds)
    DRAVEL_SETTING_ACCESSOR(std::int64_t, focusPollIntervalMilliseconds)
    DRAVEL_SETTING_ACCESSOR(bool, isMultiLineEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, suggestWithinWords)
    DRAVEL_SETTING_ACCESSOR(bool, showFollowingWords)
    DRAVEL_SETTING_ACCESSOR(bool, isEmojiPickerEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isMacroExpansionEnabled)
    DRAVEL_SETTING_ACCESSOR(EmojiSkinTone, preferredEmojiSkinTone)
    DRAVEL_SETTING_ACCESSOR(EmojiGender, preferredEmojiGender)
    DRAVEL_SETTING_ACCESSOR(bool, autoAcceptTrailingPunctuation)
    DRAVEL_SETTING_ACCESSOR(bool, addSpaceAfterAccept)
    DRAVEL_SETTING_ACCESSOR(bool, streamSuggestionsWhileGenerating)
    DRAVEL_SETTING_ACCESSOR(bool, predictAheadWhileTyping)
    DRAVEL_SETTING_ACCESSOR(bool, fadeInSuggestions)
    DRAVEL_SETTING_ACCESSOR(double, fadeInDurationSeconds)
    DRAVEL_SETTING_ACCESSOR(bool, isGhostTextBold)
    DRAVEL_SETTING_ACCESSOR(bool, isGhostTextItalic)
    DRAVEL_SETTING_ACCESSOR(bool, matchesHostTextSize)
    DRAVEL_SETTING_ACCESSOR(SuggestionShortcutBindingSettings, acceptanceBinding)
    DRAVEL_SETTING_ACCESSOR(FullAcceptanceShortcut, fullAcceptanceShortcut)
    DRAVEL_SETTING_ACCESSOR(SuggestionShortcutBindingSettings, globalToggleBinding)
    DRAVEL_SETTING_ACCESSOR(std::vector<PerAppShortcutOverride>, perAppShortcutOverrides)
    DRAVEL_SETTING_ACCESSOR(bool, tabLeavesSingleLineFields)
    DRAVEL_SETTING_ACCESSOR(AcceptanceGranularity, acceptanceGranularity)
    DRAVEL_SETTING_ACCESSOR(bool, isPowerBasedModelSwitchingEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, isAppleLanguageFallbackEnabled)
    DRAVEL_SETTING_ACCESSOR(bool, keepsFallbackModelLoaded)
    DRAVEL_SETTING_ACCESSOR(SuggestionEngineKind, batteryEngine)
    DRAVEL_SETTING_ACCESSOR(std::string, batteryModelFilename)
    DRAVEL_SETTING_ACCESSOR(std::string, batteryEndpointModelName)
    DRAVEL_SETTING_ACCESSOR(SuggestionEngineKind, pluggedInEngine)
    DRAVEL_SETTING_ACCESSOR(std::string, pluggedInModelFilename)
    DRAVEL_SETTING_ACCESSOR(std::string, pluggedInEndpointModelName)
#undef DRAVEL_SETTING_ACCESSOR

    // Object-level observers, told before each published change.
    [[nodiscard]] platform::Subscription subscribeWillChange(std::function<void()> handler);

    // ---- Plain setters -------------------------------------------------------
    void setGloballyEnabled(bool value);
    void setShowIndicator(bool value);
    void setShowAcceptanceHint(bool value);
    void setSuggestInIntegratedTerminals(bool value);
    void setCustomSuggestionTextColorHex(const std::optional<std::string>& value);
    void setGhostTextOpacity(double value);
    void setGhostTextSizeMultiplier(double value);
    void setGhostFontSizeFloor(double value);
    void setGhostFontSizeCeiling(double value);
    void setSelectedEngine(SuggestionEngineKind value);
    void setOpenAICompatibleBaseURL(const std::string& value);
    void setOpenAICompatibleModelName(const std::string& value);
    void setOpenAICompatibleAPIMode(OpenAICompatibleAPIMode value);
    void setSelectedWordCountPreset(SuggestionWordCountPreset value);
    void setUsingCustomWordCountRange(bool value);
    void setCustomWordCountRange(std::int64_t low, std::int64_t high);
    void setClipboardContextEnabled(bool value);
    void setSurfaceContextEnabled(bool value);
    void setFastModeEnabled(bool value);
    void setSuppressCompletionsOnTypo(bool value);
    void setOfferTypoCorrections(bool value);
    void setSpellingDictionary(SpellingDictionaryLanguage language, bool enabled);
    void setAutomaticallyFixTypos(bool value);
    void setPerformanceTrackingEnabled(bool value);
    void setLowPowerModeAutoDisableEnabled(bool value);
    void setMenuBarIconVisible(bool value);
    void setMenuBarWordCountVisible(bool value);
    void setMirrorPreference(MirrorPreference value);
    void setUserName(const std::string& value);
    void setCustomRules(const std::vector<std::string>& rules);
    void addCustomRule(const std::string& rule);
    void removeCustomRule(const std::string& rule);
    void setResponseLanguages(const std::vector<std::string>& languages);
    void addResponseLanguage(const std::string& language);
    void removeResponseLanguage(const std::string& language);
    void setExtendedContext(const std::string& value);
    void setMultiLineEnabled(bool value);
    void setSuggestWithinWords(bool value);
    void setShowFollowingWords(bool value);
    void setEmojiPickerEnabled(bool value);
    void setMacroExpansionEnabled(bool value);
    void setPreferredEmojiSkinTone(EmojiSkinTone value);
    void setPreferredEmojiGender(EmojiGender value);
    void setAutoAcceptTrailingPunctuation(bool value);
    void setAddSpaceAfterAccept(bool value);
    void setStreamSuggestionsWhileGenerating(bool value);
    void setPredictAheadWhileTyping(bool value);
    void setFadeInSuggestions(bool value);
    void setFadeInDurationSeconds(double value);
    void setGhostTextBold(bool value);
    void setGhostTextItalic(bool value);
    void setMatchesHostTextSize(bool value);
    void setTabLeavesSingleLineFields(bool value);
    void setAcceptanceGranularity(AcceptanceGranularity value);
    void setPowerBasedModelSwitchingEnabled(bool value);
    void setAppleLanguageFallbackEnabled(bool value);
    void setKeepsFallbackModelLoaded(bool value);
    void setEngine(SuggestionEngineKind engine, bool isPluggedIn);
    void setModelFilename(const std::string& filename, bool isPluggedIn);
    void setEndpointModelName(const std::string& name, bool isPluggedIn);
    // The engine pane raises it after it changed the stored endpoint API key.
    void raiseEndpointCredentialRevision();

    // ---- Enable and pause ---------------------------------------------------
    void pause(SuggestionPauseDuration duration);
    void clearPauseState();
    void enableSuggestions();
    void toggleGloballyEnabled();
    void reschedulePauseExpiration();
    bool isTemporarilyPaused() const;
    std::optional<std::string> pauseStatusText() const;
    bool hasPauseExpirationTimer() const { return pauseExpirationTimer_.isActive(); }

    // ---- Per-application lists ----------------------------------------------
    bool isApplicationDisabled(const std::optional<std::string>& bundleIdentifier) const;
    bool isSpellingDictionaryEnabled(SpellingDictionaryLanguage language) const;
    void addDisabledApplication(const std::string& bundleIdentifier, const std::string& displayName);
    void removeDisabledApplication(const std::optional<std::string>& bundleIdentifier);
    std::optional<PerAppShortcutOverride> perAppShortcutOverride(const std::string& bundleIdentifier) const;
    std::optional<PerAppShortcutOverride> makePerAppShortcutOverride(const std::string& bundleIdentifier,
                                                                     const std::string& displayName) const;
    void upsertPerAppShortcutOverride(const PerAppShortcutOverride& entry);
    void clearPerAppShortcutBinding(const std::string& bundleIdentifier, PerAppShortcutKeyPath keyPath);
    void removePerAppShortcutOverride(const std::optional<std::string>& bundleIdentifier);
    template <typename Entry>
    std::vector<Entry> upserting(const Entry& entry, const std::vector<Entry>& list) const {
        return dravel::upserting(entry, list, store_.collationLocale());
    }

    // ---- Length choice ---------------------------------------------------------
    SuggestionLengthChoice lengthChoice() const;
    void setLengthChoice(const SuggestionLengthChoice& choice);

    // ---- Shortcut bindings -------------------------------------------------------
    void setAcceptanceBinding(const SuggestionShortcutBindingSettings& binding);
    void resetAcceptanceBinding();
    void clearAcceptanceBinding();
    void setFullAcceptanceBinding(const SuggestionShortcutBindingSettings& binding);
    void resetFullAcceptanceShortcut();
    void clearFullAcceptanceShortcut();
    void useDoubleTapForFullAcceptance();
    void setGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding);

    bool isAcceptanceBindingDefault() const;
    bool isFullAcceptanceShortcutDefault() const;
    std::optional<SuggestionShortcutBindingSettings> assignedAcceptanceBinding() const;
    SuggestionShortcutBindingSettings acceptanceBinding(const std::optional<std::string>& bundleIdentifier) const;
    SuggestionShortcutBindingSettings fullAcceptanceBinding(const std::optional<std::string>& bundleIdentifier) const;
    std::string fullAcceptanceLabel(const std::optional<std::string>& bundleIdentifier) const;
    std::optional<std::string> acceptanceHintLabel(const std::optional<std::string>& bundleIdentifier) const;
    std::optional<std::string> conflictingShortcutTitle(std::uint16_t keyCode, ShortcutModifierMask modifiers,
                                                        ShortcutAction action) const;

    // Every setting back to its default except the menu-bar icon's
    // visibility; the endpoint API key is deleted through the hook. The
    // settings are reset either way; a failed deletion of the key is logged
    // and returned, so the caller can tell the user the key is still there.
    std::expected<void, std::string> resetToDefaults();

    // ---- Snapshot and derived values ---------------------------------------------
    SuggestionSettingsData settingsData() const;
    SuggestionSettingsSnapshot settingsSnapshot() const;
    SettingsSnapshotPublisher& settingsSnapshotPublisher() { return snapshotPublisher_; }
    bool shouldKeepLocalModelLoaded() const;
    [[nodiscard]] platform::Subscription subscribeShouldKeepLocalModelLoaded(std::function<void(bool)> handler,
                                                                             bool deliverCurrent = true);
    PowerProfile powerProfile(bool isPluggedIn) const;

    const SuggestionConfiguration& configuration() const { return configuration_; }
    const SuggestionSettingsStore& store() const { return store_; }
    const SuggestionCalendar& calendar() const { return calendar_; }

private:
    class Batch;
    struct ReadBack;

    void apply(const SuggestionSettingsData& data, bool announce);
    template <typename T>
    void announce(SettingValue<T>& setting, T value);
    template <typename T, typename Write>
    bool change(SettingValue<T>& setting, T value, Write write);
    void setFlag(SettingValue<bool>& setting, bool value, std::string_view key);
    void setText(SettingValue<std::string>& setting, const std::string& value, std::string_view key);
    void setDisabledAppRules(std::vector<DisabledApplicationRule> rules);
    void setPerAppShortcutOverrides(std::vector<PerAppShortcutOverride> overrides);
    void applyAcceptPair(SuggestionShortcutBindingSettings acceptance, FullAcceptanceShortcut full);
    void wireDerivedPublishers();
    void endOfBatch();
    platform::WallTime now() const { return runLoop_.clock().wallNow(); }

#define DRAVEL_SETTING_MEMBER(Type, name) SettingValue<Type> name##_;
    DRAVEL_SETTING_MEMBER(bool, isGloballyEnabled)
    DRAVEL_SETTING_MEMBER(std::optional<SuggestionPauseState>, pauseState)
    DRAVEL_SETTING_MEMBER(bool, showIndicator)
    DRAVEL_SETTING_MEMBER(bool, showAcceptanceHint)
    DRAVEL_SETTING_MEMBER(bool, showDevelopmentDebugOverlays)
    DRAVEL_SETTING_MEMBER(std::vector<DisabledApplicationRule>, disabledAppRules)
    DRAVEL_SETTING_MEMBER(bool, suggestInIntegratedTerminals)
    DRAVEL_SETTING_MEMBER(std::optional<std::string>, customSuggestionTextColorHex)
    DRAVEL_SETTING_MEMBER(double, ghostTextOpacity)
    DRAVEL_SETTING_MEMBER(double, ghostTextSizeMultiplier)
    DRAVEL_SETTING_MEMBER(double, ghostFontSizeFloor)
    DRAVEL_SETTING_MEMBER(double, ghostFontSizeCeiling)
    DRAVEL_SETTING_MEMBER(SuggestionEngineKind, selectedEngine)
    DRAVEL_SETTING_MEMBER(std::string, openAICompatibleBaseURL)
    DRAVEL_SETTING_MEMBER(std::string, openAICompatibleModelName)
    DRAVEL_SETTING_MEMBER(OpenAICompatibleAPIMode, openAICompatibleAPIMode)
    DRAVEL_SETTING_MEMBER(std::uint64_t, endpointCredentialRevision)
    DRAVEL_SETTING_MEMBER(SuggestionWordCountPreset, selectedWordCountPreset)
    DRAVEL_SETTING_MEMBER(bool, isUsingCustomWordCountRange)
    DRAVEL_SETTING_MEMBER(std::int64_t, customWordCountLowWords)
    DRAVEL_SETTING_MEMBER(std::int64_t, customWordCountHighWords)
    DRAVEL_SETTING_MEMBER(bool, isClipboardContextEnabled)
    DRAVEL_SETTING_MEMBER(bool, isSurfaceContextEnabled)
    DRAVEL_SETTING_MEMBER(bool, isFastModeEnabled)
    DRAVEL_SETTING_MEMBER(bool, suppressCompletionsOnTypo)
    DRAVEL_SETTING_MEMBER(bool, offerTypoCorrections)
    DRAVEL_SETTING_MEMBER(std::vector<std::string>, enabledSpellingDictionaryCodes)
    DRAVEL_SETTING_MEMBER(bool, automaticallyFixTypos)
    DRAVEL_SETTING_MEMBER(bool, isPerformanceTrackingEnabled)
    DRAVEL_SETTING_MEMBER(bool, isLowPowerModeAutoDisableEnabled)
    DRAVEL_SETTING_MEMBER(bool, isMenuBarIconVisible)
    DRAVEL_SETTING_MEMBER(bool, isMenuBarWordCountVisible)
    DRAVEL_SETTING_MEMBER(MirrorPreference, mirrorPreference)
    DRAVEL_SETTING_MEMBER(std::string, userName)
    DRAVEL_SETTING_MEMBER(std::vector<std::string>, customRules)
    DRAVEL_SETTING_MEMBER(std::vector<std::string>, responseLanguages)
    DRAVEL_SETTING_MEMBER(std::string, extendedContext)
    DRAVEL_SETTING_MEMBER(std::int64_t, debounceMilliseconds)
    DRAVEL_SETTING_MEMBER(std::int64_t, focusPollIntervalMilliseconds)
    DRAVEL_SETTING_MEMBER(bool, isMultiLineEnabled)
    DRAVEL_SETTING_MEMBER(bool, suggestWithinWords)
    DRAVEL_SETTING_MEMBER(bool, showFollowingWords)
    DRAVEL_SETTING_MEMBER(bool, isEmojiPickerEnabled)
    DRAVEL_SETTING_MEMBER(bool, isMacroExpansionEnabled)
    DRAVEL_SETTING_MEMBER(EmojiSkinTone, preferredEmojiSkinTone)
    DRAVEL_SETTING_MEMBER(EmojiGender, preferredEmojiGender)
    DRAVEL_SETTING_MEMBER(bool, autoAcceptTrailingPunctuation)
    DRAVEL_SETTING_MEMBER(bool, addSpaceAfterAccept)
    DRAVEL_SETTING_MEMBER(bool, streamSuggestionsWhileGenerating)
    DRAVEL_SETTING_MEMBER(bool, predictAheadWhileTyping)
    DRAVEL_SETTING_MEMBER(bool, fadeInSuggestions)
    DRAVEL_SETTING_MEMBER(double, fadeInDurationSeconds)
    DRAVEL_SETTING_MEMBER(bool, isGhostTextBold)
    DRAVEL_SETTING_MEMBER(bool, isGhostTextItalic)
    DRAVEL_SETTING_MEMBER(bool, matchesHostTextSize)
    DRAVEL_SETTING_MEMBER(SuggestionShortcutBindingSettings, acceptanceBinding)
    DRAVEL_SETTING_MEMBER(FullAcceptanceShortcut, fullAcceptanceShortcut)
    DRAVEL_SETTING_MEMBER(SuggestionShortcutBindingSettings, globalToggleBinding)
    DRAVEL_SETTING_MEMBER(std::vector<PerAppShortcutOverride>, perAppShortcutOverrides)
    DRAVEL_SETTING_MEMBER(bool, tabLeavesSingleLineFields)
    DRAVEL_SETTING_MEMBER(AcceptanceGranularity, acceptanceGranularity)
    DRAVEL_SETTING_MEMBER(bool, isPowerBasedModelSwitchingEnabled)
    DRAVEL_SETTING_MEMBER(bool, isAppleLanguageFallbackEnabled)
    DRAVEL_SETTING_MEMBER(bool, keepsFallbackModelLoaded)
    DRAVEL_SETTING_MEMBER(SuggestionEngineKind, batteryEngine)
    DRAVEL_SETTING_MEMBER(std::string, batteryModelFilename)
    DRAVEL_SETTING_MEMBER(std::string, batteryEndpointModelName)
    DRAVEL_SETTING_MEMBER(SuggestionEngineKind, pluggedInEngine)
    DRAVEL_SETTING_MEMBER(std::string, pluggedInModelFilename)
    DRAVEL_SETTING_MEMBER(std::string, pluggedInEndpointModelName)
#undef DRAVEL_SETTING_MEMBER

    SuggestionSettingsStore store_;
    SuggestionConfiguration configuration_;
    platform::RunLoop& runLoop_;
    SuggestionCalendar calendar_;
    EndpointAPIKeyDeletion deleteEndpointAPIKey_;
    platform::Logger logger_{"com.dravel.app"};

    platform::PassthroughSubject<SettingsWillChange> willChange_;
    SettingsSnapshotPublisher snapshotPublisher_;
    platform::PassthroughSubject<bool> keepLocalModelLoaded_;
    platform::SubscriptionSet internalSubscriptions_;
    int batchDepth_ = 0;

    platform::TimerHandle pauseExpirationTimer_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
