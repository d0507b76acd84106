#pragma once

#include "Dravel/settings/DisabledApplicationSettings.h"
#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/SettingsChanges.h"
#include "Dravel/settings/SettingsSnapshotPublisher.h"
#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/settings/SuggestionLengthChoice.h"
#include "Dravel/settings/SuggestionPauseSchedule.h"
#include "Dravel/settings/SuggestionPauseState.h"
#include "Dravel/settings/SuggestionSettingsData.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/settings/SuggestionSettingsStore.h"
#include "Dravel/settings/SuggestionShortcutSettingsModel.h"

#include "Platform/log/Logger.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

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

// The endpoint credential store's deletion of its API key, as the settings
// reset needs it. The composition root binds it to the credential store's
// `deleteAPIKey()`; an error is the failure's user-facing description. An
// empty hook deletes nothing (and raises no revision).
using EndpointAPIKeyDeletion = std::function<std::expected<void, std::string>()>;

// The settings the model holds itself, in declaration order, as (type,
// name): each is a published `SettingValue` member `name_` read through
// `name()`.
#define DRAVEL_SUGGESTION_MODEL_SETTINGS(X)                     \
    X(bool, isGloballyEnabled)                                  \
    X(bool, showIndicator)                                      \
    X(bool, showAcceptanceHint)                                 \
    X(bool, showDevelopmentDebugOverlays)                       \
    X(bool, suggestInIntegratedTerminals)                       \
    X(std::optional<std::string>, customSuggestionTextColorHex) \
    X(double, ghostTextOpacity)                                 \
    X(double, ghostTextSizeMultiplier)                          \
    X(double, ghostFontSizeFloor)                               \
    X(double, ghostFontSizeCeiling)                             \
    X(SuggestionEngineKind, selectedEngine)                     \
    X(std::string, openAICompatibleBaseURL)                     \
    X(std::string, openAICompatibleModelName)                   \
    X(OpenAICompatibleAPIMode, openAICompatibleAPIMode)         \
    X(std::uint64_t, endpointCredentialRevision)                \
    X(SuggestionWordCountPreset, selectedWordCountPreset)       \
    X(bool, isUsingCustomWordCountRange)                        \
    X(std::int64_t, customWordCountLowWords)                    \
    X(std::int64_t, customWordCountHighWords)                   \
    X(bool, isClipboardContextEnabled)                          \
    X(bool, isSurfaceContextEnabled)                            \
    X(bool, isFastModeEnabled)                                  \
    X(bool, suppressCompletionsOnTypo)                          \
    X(bool, offerTypoCorrections)                               \
    X(std::vector<std::string>, enabledSpellingDictionaryCodes) \
    X(bool, automaticallyFixTypos)                              \
    X(bool, isPerformanceTrackingEnabled)                       \
    X(bool, isLowPowerModeAutoDisableEnabled)                   \
    X(bool, isMenuBarIconVisible)                               \
    X(bool, isMenuBarWordCountVisible)                          \
    X(MirrorPreference, mirrorPreference)                       \
    X(std::string, userName)                                    \
    X(std::vector<std::string>, customRules)                    \
    X(std::vector<std::string>, responseLanguages)              \
    X(std::string, extendedContext)                             \
    X(std::int64_t, debounceMilliseconds)                       \
    X(std::int64_t, focusPollIntervalMilliseconds)              \
    X(bool, isMultiLineEnabled)                                 \
    X(bool, suggestWithinWords)                                 \
    X(bool, showFollowingWords)                                 \
    X(bool, isEmojiPickerEnabled)                               \
    X(bool, isMacroExpansionEnabled)                            \
    X(EmojiSkinTone, preferredEmojiSkinTone)                    \
    X(EmojiGender, preferredEmojiGender)                        \
    X(bool, autoAcceptTrailingPunctuation)                      \
    X(bool, addSpaceAfterAccept)                                \
    X(bool, streamSuggestionsWhileGenerating)                   \
    X(bool, predictAheadWhileTyping)                            \
    X(bool, fadeInSuggestions)                                  \
    X(double, fadeInDurationSeconds)                            \
    X(bool, isGhostTextBold)                                    \
    X(bool, isGhostTextItalic)                                  \
    X(bool, matchesHostTextSize)                                \
    X(AcceptanceGranularity, acceptanceGranularity)             \
    X(bool, isPowerBasedModelSwitchingEnabled)                  \
    X(bool, isAppleLanguageFallbackEnabled)                     \
    X(bool, keepsFallbackModelLoaded)                           \
    X(SuggestionEngineKind, batteryEngine)                      \
    X(std::string, batteryModelFilename)                        \
    X(std::string, batteryEndpointModelName)                    \
    X(SuggestionEngineKind, pluggedInEngine)                    \
    X(std::string, pluggedInModelFilename)                      \
    X(std::string, pluggedInEndpointModelName)

// The one observable settings object of the process, used on the main
// thread. Every setting is a published value; every operation normalises,
// does nothing when the value is unchanged, and otherwise stores and
// publishes the value and writes its user-defaults key, all within the call.
// The pause, the disabled applications and the shortcut settings belong to
// collaborators that the model owns and that change them through the
// model's `SettingsChanges`; the shortcut settings are reached through
// `shortcuts()`, the other two through the model's own operations.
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
    DRAVEL_SUGGESTION_MODEL_SETTINGS(DRAVEL_SETTING_ACCESSOR)
#undef DRAVEL_SETTING_ACCESSOR
    // Held by the collaborators.
    const SettingValue<std::optional<SuggestionPauseState>>& pauseState() const { return pauseSchedule_.pauseState(); }
    const SettingValue<std::vector<DisabledApplicationRule>>& disabledAppRules() const {
        return disabledApps_.disabledAppRules();
    }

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
    void pause(SuggestionPauseDuration duration) { pauseSchedule_.pause(duration); }
    void clearPauseState() { pauseSchedule_.clearPauseState(); }
    void enableSuggestions();
    void toggleGloballyEnabled();
    void reschedulePauseExpiration() { pauseSchedule_.reschedulePauseExpiration(); }
    bool isTemporarilyPaused() const { return pauseSchedule_.isTemporarilyPaused(); }
    std::optional<std::string> pauseStatusText() const { return pauseSchedule_.pauseStatusText(); }
    bool hasPauseExpirationTimer() const { return pauseSchedule_.hasPauseExpirationTimer(); }

    // ---- Per-application lists ----------------------------------------------
    bool isApplicationDisabled(const std::optional<std::string>& bundleIdentifier) const {
        return disabledApps_.isApplicationDisabled(bundleIdentifier);
    }
    bool isSpellingDictionaryEnabled(SpellingDictionaryLanguage language) const;
    void addDisabledApplication(const std::string& bundleIdentifier, const std::string& displayName) {
        disabledApps_.addDisabledApplication(bundleIdentifier, displayName);
    }
    void removeDisabledApplication(const std::optional<std::string>& bundleIdentifier) {
        disabledApps_.removeDisabledApplication(bundleIdentifier);
    }

    // ---- Length choice ---------------------------------------------------------
    SuggestionLengthChoice lengthChoice() const;
    void setLengthChoice(const SuggestionLengthChoice& choice);

    // ---- Shortcut bindings and their per-application overrides ------------------
    SuggestionShortcutSettingsModel& shortcuts() { return shortcuts_; }
    const SuggestionShortcutSettingsModel& shortcuts() const { return shortcuts_; }
    // The accept key's label in the acceptance hint; absent while the hint is off.
    std::optional<std::string> acceptanceHintLabel(const std::optional<std::string>& bundleIdentifier) const;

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
    using Batch = SettingsChanges::Batch;

    void apply(const SuggestionSettingsData& data, bool announce);
    void setFlag(SettingValue<bool>& setting, bool value, std::string_view key);
    void setText(SettingValue<std::string>& setting, const std::string& value, std::string_view key);
    void wireDerivedPublishers();
    platform::WallTime now() const { return runLoop_.clock().wallNow(); }

#define DRAVEL_SETTING_MEMBER(Type, name) SettingValue<Type> name##_;
    DRAVEL_SUGGESTION_MODEL_SETTINGS(DRAVEL_SETTING_MEMBER)
#undef DRAVEL_SETTING_MEMBER

    SuggestionSettingsStore store_;
    SuggestionConfiguration configuration_;
    platform::RunLoop& runLoop_;
    SuggestionCalendar calendar_;
    EndpointAPIKeyDeletion deleteEndpointAPIKey_;
    platform::Logger logger_{"com.dravel.app"};

    SettingsChanges changes_;
    SettingsSnapshotPublisher snapshotPublisher_;
    platform::PassthroughSubject<bool> keepLocalModelLoaded_;
    SuggestionPauseSchedule pauseSchedule_;
    DisabledApplicationSettings disabledApps_;
    SuggestionShortcutSettingsModel shortcuts_;
    platform::SubscriptionSet internalSubscriptions_;
};

#undef DRAVEL_SUGGESTION_MODEL_SETTINGS

}  // namespace dravel
