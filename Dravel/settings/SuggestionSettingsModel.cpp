#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Platform/defaults/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace dravel {

namespace keys = settings_keys;

namespace {

// The keys that a reset removes, in order ("dravelMenuBarIconVisible" is
// not among them: the icon keeps its state).
constexpr std::array<std::string_view, 78> kResetKeys{
    keys::globallyEnabled, keys::suggestionPauseState, keys::disabledAppRules, keys::perAppShortcutOverrides,
    keys::doubleTapAcceptsEntireSuggestion, keys::tabLeavesSingleLineFields, keys::suggestInIntegratedTerminals,
    keys::showCaretIndicator, keys::selectedIndicatorMode, keys::showAcceptanceHint, keys::showDevelopmentDebugOverlays,
    keys::customSuggestionTextColorHex, keys::ghostTextOpacity, keys::ghostTextSizeMultiplier, keys::ghostFontSizeFloor,
    keys::ghostFontSizeCeiling, keys::selectedEngine, keys::openAICompatibleBaseURL, keys::openAICompatibleModelName,
    keys::openAICompatibleAPIMode, keys::selectedWordCountPreset, keys::usingCustomWordCountRange,
    keys::customWordCountLowWords, keys::customWordCountHighWords, keys::clipboardContextEnabled,
    keys::surfaceContextEnabled, keys::fastModeEnabled, keys::suppressCompletionsOnTypo, keys::offerTypoCorrections,
    keys::enabledSpellingDictionaryCodes, keys::automaticallyFixTypos, keys::performanceTrackingEnabled,
    keys::lowPowerModeAutoDisableEnabled, keys::menuBarWordCountVisible, keys::mirrorPreference, keys::userName,
    keys::customRules, keys::extendedContext, keys::responseLanguages, keys::responseLanguage,
    keys::debounceMilliseconds, keys::focusPollIntervalMilliseconds, keys::multiLineEnabled, keys::suggestWithinWords,
    keys::showFollowingWords, keys::emojiPickerEnabled, keys::macroExpansionEnabled, keys::preferredEmojiSkinTone,
    keys::preferredEmojiGender, keys::autoAcceptTrailingPunctuation, keys::addSpaceAfterAccept,
    keys::streamSuggestionsWhileGenerating, keys::predictAheadWhileTyping, keys::fadeInSuggestions, keys::ghostTextBold,
    keys::ghostTextItalic, keys::fadeInDurationSeconds, keys::fadeInDurationDefaultRevision, keys::matchesHostTextSize,
    keys::acceptanceKeyCode, keys::acceptanceKeyModifiers, keys::acceptanceKeyLabel, keys::fullAcceptanceKeyCode,
    keys::fullAcceptanceKeyModifiers, keys::fullAcceptanceKeyLabel, keys::globalToggleKeyCode,
    keys::globalToggleKeyModifiers, keys::globalToggleKeyLabel, keys::acceptanceGranularity,
    keys::powerBasedModelSwitchingEnabled, keys::appleLanguageFallbackEnabled, keys::keepFallbackModelLoaded,
    keys::batteryEngine, keys::batteryModelFilename, keys::batteryEndpointModelName, keys::pluggedInEngine,
    keys::pluggedInModelFilename, keys::pluggedInEndpointModelName};

}  // namespace

// ---- Construction ---------------------------------------------------------------

SuggestionSettingsModel::SuggestionSettingsModel(SuggestionConfiguration configuration,
                                                 platform::UserDefaults& userDefaults, platform::RunLoop& runLoop,
                                                 SuggestionCalendar calendar, EndpointAPIKeyDeletion deleteEndpointAPIKey)
    : store_(userDefaults, calendar.locale),
      configuration_(std::move(configuration)),
      runLoop_(runLoop),
      calendar_(std::move(calendar)),
      deleteEndpointAPIKey_(std::move(deleteEndpointAPIKey)),
      changes_([this] { snapshotPublisher_.flush(); }),
      snapshotPublisher_([this] { return settingsSnapshot(); }),
      pauseSchedule_(changes_, store_, runLoop_, calendar_),
      disabledApps_(changes_, store_),
      shortcuts_(changes_, store_) {
    const SuggestionSettingsData data = store_.load(configuration_, now());
    apply(data, /*announce=*/false);
    wireDerivedPublishers();
    Batch batch(changes_);
    reschedulePauseExpiration();
}

SuggestionSettingsModel::~SuggestionSettingsModel() = default;

platform::Subscription SuggestionSettingsModel::subscribeWillChange(std::function<void()> handler) {
    return changes_.subscribeWillChange(std::move(handler));
}

void SuggestionSettingsModel::apply(const SuggestionSettingsData& data, bool announceAll) {
    auto put = [&](auto& setting, auto value) { changes_.load(setting, std::move(value), announceAll); };
    const auto& g = data.general;
    const auto& e = data.engine;
    const auto& c = data.completion;
    const auto& x = data.context;
    const auto& r = data.correction;
    const auto& p = data.presentation;
    const auto& i = data.inlineFeatures;
    put(isGloballyEnabled_, g.isGloballyEnabled);
    pauseSchedule_.apply(g.pauseState, announceAll);
    put(showIndicator_, p.showIndicator);
    put(showAcceptanceHint_, p.showAcceptanceHint);
    put(showDevelopmentDebugOverlays_, p.showDevelopmentDebugOverlays);
    disabledApps_.apply(g.disabledAppRules, announceAll);
    put(suggestInIntegratedTerminals_, g.suggestInIntegratedTerminals);
    put(customSuggestionTextColorHex_, p.customSuggestionTextColorHex);
    put(ghostTextOpacity_, p.ghostTextOpacity);
    put(ghostTextSizeMultiplier_, p.ghostTextSizeMultiplier);
    put(ghostFontSizeFloor_, p.ghostFontSizeFloor);
    put(ghostFontSizeCeiling_, p.ghostFontSizeCeiling);
    put(selectedEngine_, e.selectedEngine);
    put(openAICompatibleBaseURL_, e.openAICompatibleBaseURL);
    put(openAICompatibleModelName_, e.openAICompatibleModelName);
    put(openAICompatibleAPIMode_, e.openAICompatibleAPIMode);
    put(selectedWordCountPreset_, c.selectedWordCountPreset);
    put(isUsingCustomWordCountRange_, c.isUsingCustomWordCountRange);
    put(customWordCountLowWords_, c.customWordCountLowWords);
    put(customWordCountHighWords_, c.customWordCountHighWords);
    put(isClipboardContextEnabled_, x.isClipboardContextEnabled);
    put(isSurfaceContextEnabled_, x.isSurfaceContextEnabled);
    put(isFastModeEnabled_, x.isFastModeEnabled);
    put(suppressCompletionsOnTypo_, r.suppressCompletionsOnTypo);
    put(offerTypoCorrections_, r.offerTypoCorrections);
    put(enabledSpellingDictionaryCodes_, r.enabledSpellingDictionaryCodes);
    put(automaticallyFixTypos_, r.automaticallyFixTypos);
    put(isPerformanceTrackingEnabled_, g.isPerformanceTrackingEnabled);
    put(isLowPowerModeAutoDisableEnabled_, g.isLowPowerModeAutoDisableEnabled);
    put(isMenuBarIconVisible_, p.isMenuBarIconVisible);
    put(isMenuBarWordCountVisible_, p.isMenuBarWordCountVisible);
    put(mirrorPreference_, p.mirrorPreference);
    put(userName_, x.userName);
    put(customRules_, x.customRules);
    put(responseLanguages_, x.responseLanguages);
    put(extendedContext_, x.extendedContext);
    put(debounceMilliseconds_, c.debounceMilliseconds);
    put(focusPollIntervalMilliseconds_, c.focusPollIntervalMilliseconds);
    put(isMultiLineEnabled_, c.isMultiLineEnabled);
    put(suggestWithinWords_, c.suggestWithinWords);
    put(showFollowingWords_, c.showFollowingWords);
    put(isEmojiPickerEnabled_, i.isEmojiPickerEnabled);
    put(isMacroExpansionEnabled_, i.isMacroExpansionEnabled);
    put(preferredEmojiSkinTone_, i.preferredEmojiSkinTone);
    put(preferredEmojiGender_, i.preferredEmojiGender);
    put(autoAcceptTrailingPunctuation_, c.autoAcceptTrailingPunctuation);
    put(addSpaceAfterAccept_, c.addSpaceAfterAccept);
    put(streamSuggestionsWhileGenerating_, c.streamSuggestionsWhileGenerating);
    put(predictAheadWhileTyping_, c.predictAheadWhileTyping);
    put(fadeInSuggestions_, p.fadeInSuggestions);
    put(fadeInDurationSeconds_, p.fadeInDurationSeconds);
    put(isGhostTextBold_, p.isGhostTextBold);
    put(isGhostTextItalic_, p.isGhostTextItalic);
    put(matchesHostTextSize_, p.matchesHostTextSize);
    shortcuts_.apply(data.shortcuts, announceAll);
    put(acceptanceGranularity_, c.acceptanceGranularity);
    put(isPowerBasedModelSwitchingEnabled_, e.isPowerBasedModelSwitchingEnabled);
    put(isAppleLanguageFallbackEnabled_, e.isAppleLanguageFallbackEnabled);
    put(keepsFallbackModelLoaded_, e.keepsFallbackModelLoaded);
    put(batteryEngine_, e.batteryEngine);
    put(batteryModelFilename_, e.batteryModelFilename);
    put(batteryEndpointModelName_, e.batteryEndpointModelName);
    put(pluggedInEngine_, e.pluggedInEngine);
    put(pluggedInModelFilename_, e.pluggedInModelFilename);
    put(pluggedInEndpointModelName_, e.pluggedInEndpointModelName);
}

void SuggestionSettingsModel::wireDerivedPublishers() {
    // The snapshot's 35 inputs mark the publisher dirty; the end of the
    // operation builds one snapshot.
    auto dirty = [this](const auto&) {
        snapshotPublisher_.markDirty();
        if (!changes_.isInBatch()) snapshotPublisher_.flush();
    };
    auto& subs = internalSubscriptions_;
    subs += isGloballyEnabled_.subscribe(dirty, false);
    subs += pauseSchedule_.pauseState().subscribe(dirty, false);
    subs += disabledApps_.disabledAppRules().subscribe(dirty, false);
    subs += selectedEngine_.subscribe(dirty, false);
    subs += selectedWordCountPreset_.subscribe(dirty, false);
    subs += isClipboardContextEnabled_.subscribe(dirty, false);
    subs += isFastModeEnabled_.subscribe(dirty, false);
    subs += mirrorPreference_.subscribe(dirty, false);
    subs += suppressCompletionsOnTypo_.subscribe(dirty, false);
    subs += offerTypoCorrections_.subscribe(dirty, false);
    subs += automaticallyFixTypos_.subscribe(dirty, false);
    subs += userName_.subscribe(dirty, false);
    subs += customRules_.subscribe(dirty, false);
    subs += responseLanguages_.subscribe(dirty, false);
    subs += enabledSpellingDictionaryCodes_.subscribe(dirty, false);
    subs += debounceMilliseconds_.subscribe(dirty, false);
    subs += focusPollIntervalMilliseconds_.subscribe(dirty, false);
    subs += isMultiLineEnabled_.subscribe(dirty, false);
    subs += suggestWithinWords_.subscribe(dirty, false);
    subs += showFollowingWords_.subscribe(dirty, false);
    subs += autoAcceptTrailingPunctuation_.subscribe(dirty, false);
    subs += addSpaceAfterAccept_.subscribe(dirty, false);
    subs += streamSuggestionsWhileGenerating_.subscribe(dirty, false);
    subs += predictAheadWhileTyping_.subscribe(dirty, false);
    subs += isUsingCustomWordCountRange_.subscribe(dirty, false);
    subs += customWordCountLowWords_.subscribe(dirty, false);
    subs += customWordCountHighWords_.subscribe(dirty, false);
    subs += acceptanceGranularity_.subscribe(dirty, false);
    // Only whether it is the double press reaches the snapshot.
    auto lastDoubleTap = std::make_shared<bool>(shortcuts_.fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord());
    subs += shortcuts_.fullAcceptanceShortcut().subscribe(
        [this, lastDoubleTap, dirty](const FullAcceptanceShortcut& value) {
            if (value.isDoubleTapOfAcceptWord() == *lastDoubleTap) return;
            *lastDoubleTap = value.isDoubleTapOfAcceptWord();
            dirty(value);
        },
        false);
    subs += shortcuts_.perAppShortcutOverrides().subscribe(dirty, false);
    subs += shortcuts_.tabLeavesSingleLineFields().subscribe(dirty, false);
    subs += extendedContext_.subscribe(dirty, false);
    subs += suggestInIntegratedTerminals_.subscribe(dirty, false);
    subs += isSurfaceContextEnabled_.subscribe(dirty, false);
    subs += isLowPowerModeAutoDisableEnabled_.subscribe(dirty, false);

    // Keep-the-local-model rule: each input with repeats dropped; every
    // remaining change emits the rule's result, repeated results included.
    auto lastEngine = std::make_shared<SuggestionEngineKind>(selectedEngine_.get());
    auto lastFallback = std::make_shared<bool>(isAppleLanguageFallbackEnabled_.get());
    auto lastKeep = std::make_shared<bool>(keepsFallbackModelLoaded_.get());
    subs += selectedEngine_.subscribe(
        [this, lastEngine](const SuggestionEngineKind& value) {
            if (value == *lastEngine) return;
            *lastEngine = value;
            keepLocalModelLoaded_.send(shouldKeepLocalModelLoaded());
        },
        false);
    subs += isAppleLanguageFallbackEnabled_.subscribe(
        [this, lastFallback](const bool& value) {
            if (value == *lastFallback) return;
            *lastFallback = value;
            keepLocalModelLoaded_.send(shouldKeepLocalModelLoaded());
        },
        false);
    subs += keepsFallbackModelLoaded_.subscribe(
        [this, lastKeep](const bool& value) {
            if (value == *lastKeep) return;
            *lastKeep = value;
            keepLocalModelLoaded_.send(shouldKeepLocalModelLoaded());
        },
        false);
}

// ---- Plain setters ---------------------------------------------------------------------

void SuggestionSettingsModel::setFlag(SettingValue<bool>& setting, bool value, std::string_view key) {
    Batch batch(changes_);
    changes_.change(setting, value, [&] { store_.writeBool(key, setting.get()); });
}

void SuggestionSettingsModel::setText(SettingValue<std::string>& setting, const std::string& value,
                                      std::string_view key) {
    Batch batch(changes_);
    changes_.change(setting, value, [&] { store_.writeString(key, setting.get()); });
}

void SuggestionSettingsModel::setGloballyEnabled(bool v) { setFlag(isGloballyEnabled_, v, keys::globallyEnabled); }
void SuggestionSettingsModel::setShowIndicator(bool v) {
    Batch batch(changes_);
    changes_.change(showIndicator_, v, [&] { store_.saveShowIndicator(showIndicator_.get()); });
}
void SuggestionSettingsModel::setShowAcceptanceHint(bool v) { setFlag(showAcceptanceHint_, v, keys::showAcceptanceHint); }
void SuggestionSettingsModel::setSuggestInIntegratedTerminals(bool v) {
    setFlag(suggestInIntegratedTerminals_, v, keys::suggestInIntegratedTerminals);
}
void SuggestionSettingsModel::setCustomSuggestionTextColorHex(const std::optional<std::string>& value) {
    Batch batch(changes_);
    changes_.change(customSuggestionTextColorHex_, settings_rules::colorHex(value),
                    [&] { store_.saveCustomSuggestionTextColorHex(customSuggestionTextColorHex_.get()); });
}
void SuggestionSettingsModel::setGhostTextOpacity(double v) {
    Batch batch(changes_);
    changes_.change(ghostTextOpacity_, settings_rules::ghostTextOpacity(v),
                    [&] { store_.writeDouble(keys::ghostTextOpacity, ghostTextOpacity_.get()); });
}
void SuggestionSettingsModel::setGhostTextSizeMultiplier(double v) {
    Batch batch(changes_);
    changes_.change(ghostTextSizeMultiplier_, settings_rules::ghostTextSizeMultiplier(v),
                    [&] { store_.writeDouble(keys::ghostTextSizeMultiplier, ghostTextSizeMultiplier_.get()); });
}
void SuggestionSettingsModel::setGhostFontSizeFloor(double v) {
    Batch batch(changes_);
    const double floor = settings_rules::ghostFontSizeFloor(v);
    if (!changes_.change(ghostFontSizeFloor_, floor, [&] { store_.writeDouble(keys::ghostFontSizeFloor, floor); }))
        return;
    if (floor > ghostFontSizeCeiling_.get()) setGhostFontSizeCeiling(floor);
}
void SuggestionSettingsModel::setGhostFontSizeCeiling(double v) {
    Batch batch(changes_);
    const double ceiling = settings_rules::ghostFontSizeCeiling(v);
    if (!changes_.change(ghostFontSizeCeiling_, ceiling,
                         [&] { store_.writeDouble(keys::ghostFontSizeCeiling, ceiling); }))
        return;
    if (ghostFontSizeFloor_.get() > ceiling) {
        const double floor = std::clamp(ceiling, 9.0, 24.0);
        changes_.change(ghostFontSizeFloor_, floor, [&] { store_.writeDouble(keys::ghostFontSizeFloor, floor); });
    }
}
void SuggestionSettingsModel::setSelectedEngine(SuggestionEngineKind v) {
    Batch batch(changes_);
    changes_.change(selectedEngine_, v, [&] { store_.writeString(keys::selectedEngine, std::string(rawValue(v))); });
}
void SuggestionSettingsModel::setOpenAICompatibleBaseURL(const std::string& v) {
    setText(openAICompatibleBaseURL_, v, keys::openAICompatibleBaseURL);
}
void SuggestionSettingsModel::setOpenAICompatibleModelName(const std::string& v) {
    setText(openAICompatibleModelName_, v, keys::openAICompatibleModelName);
}
void SuggestionSettingsModel::setOpenAICompatibleAPIMode(OpenAICompatibleAPIMode v) {
    Batch batch(changes_);
    changes_.change(openAICompatibleAPIMode_, v,
                    [&] { store_.writeString(keys::openAICompatibleAPIMode, std::string(rawValue(v))); });
}
void SuggestionSettingsModel::setSelectedWordCountPreset(SuggestionWordCountPreset v) {
    Batch batch(changes_);
    changes_.change(selectedWordCountPreset_, v, [&] { store_.saveSelectedWordCountPreset(v); });
}
void SuggestionSettingsModel::setUsingCustomWordCountRange(bool v) {
    setFlag(isUsingCustomWordCountRange_, v, keys::usingCustomWordCountRange);
}
void SuggestionSettingsModel::setCustomWordCountRange(std::int64_t low, std::int64_t high) {
    Batch batch(changes_);
    const auto range = settings_rules::customWordCountRange(low, high);
    if (range.lowWords == customWordCountLowWords_.get() && range.highWords == customWordCountHighWords_.get()) return;
    changes_.announce(customWordCountLowWords_, range.lowWords);
    changes_.announce(customWordCountHighWords_, range.highWords);
    store_.writeInteger(keys::customWordCountLowWords, range.lowWords);
    store_.writeInteger(keys::customWordCountHighWords, range.highWords);
}
void SuggestionSettingsModel::setClipboardContextEnabled(bool v) {
    setFlag(isClipboardContextEnabled_, v, keys::clipboardContextEnabled);
}
void SuggestionSettingsModel::setSurfaceContextEnabled(bool v) {
    setFlag(isSurfaceContextEnabled_, v, keys::surfaceContextEnabled);
}
void SuggestionSettingsModel::setFastModeEnabled(bool v) { setFlag(isFastModeEnabled_, v, keys::fastModeEnabled); }
void SuggestionSettingsModel::setSuppressCompletionsOnTypo(bool v) {
    setFlag(suppressCompletionsOnTypo_, v, keys::suppressCompletionsOnTypo);
}
void SuggestionSettingsModel::setOfferTypoCorrections(bool v) {
    setFlag(offerTypoCorrections_, v, keys::offerTypoCorrections);
}
void SuggestionSettingsModel::setSpellingDictionary(SpellingDictionaryLanguage language, bool enabled) {
    Batch batch(changes_);
    std::vector<std::string> codes = enabledSpellingDictionaryCodes_.get();
    const std::string languageCode(code(language));
    if (enabled) {
        codes.push_back(languageCode);
    } else {
        std::erase(codes, languageCode);
    }
    changes_.change(enabledSpellingDictionaryCodes_, normalizedSpellingDictionaryCodes(codes), [&] {
        store_.writeStringList(keys::enabledSpellingDictionaryCodes, enabledSpellingDictionaryCodes_.get());
    });
}
void SuggestionSettingsModel::setAutomaticallyFixTypos(bool v) {
    setFlag(automaticallyFixTypos_, v, keys::automaticallyFixTypos);
}
void SuggestionSettingsModel::setPerformanceTrackingEnabled(bool v) {
    setFlag(isPerformanceTrackingEnabled_, v, keys::performanceTrackingEnabled);
}
void SuggestionSettingsModel::setLowPowerModeAutoDisableEnabled(bool v) {
    setFlag(isLowPowerModeAutoDisableEnabled_, v, keys::lowPowerModeAutoDisableEnabled);
}
void SuggestionSettingsModel::setMenuBarIconVisible(bool v) { setFlag(isMenuBarIconVisible_, v, keys::menuBarIconVisible); }
void SuggestionSettingsModel::setMenuBarWordCountVisible(bool v) {
    setFlag(isMenuBarWordCountVisible_, v, keys::menuBarWordCountVisible);
}
void SuggestionSettingsModel::setMirrorPreference(MirrorPreference v) {
    Batch batch(changes_);
    changes_.change(mirrorPreference_, v, [&] { store_.saveMirrorPreference(v); });
}
void SuggestionSettingsModel::setUserName(const std::string& v) { setText(userName_, v, keys::userName); }

void SuggestionSettingsModel::setCustomRules(const std::vector<std::string>& rules) {
    Batch batch(changes_);
    changes_.change(customRules_, settings_rules::customRules(rules),
                    [&] { store_.writeStringList(keys::customRules, customRules_.get()); });
}
void SuggestionSettingsModel::addCustomRule(const std::string& rule) {
    auto rules = customRules_.get();
    rules.push_back(rule);
    setCustomRules(rules);
}
void SuggestionSettingsModel::removeCustomRule(const std::string& rule) {
    auto rules = customRules_.get();
    std::erase(rules, rule);
    setCustomRules(rules);
}
void SuggestionSettingsModel::setResponseLanguages(const std::vector<std::string>& languages) {
    Batch batch(changes_);
    changes_.change(responseLanguages_, settings_rules::responseLanguages(languages),
                    [&] { store_.writeStringList(keys::responseLanguages, responseLanguages_.get()); });
}
void SuggestionSettingsModel::addResponseLanguage(const std::string& language) {
    auto languages = responseLanguages_.get();
    languages.push_back(language);
    setResponseLanguages(languages);
}
void SuggestionSettingsModel::removeResponseLanguage(const std::string& language) {
    auto languages = responseLanguages_.get();
    std::erase(languages, language);
    setResponseLanguages(languages);
}
void SuggestionSettingsModel::setExtendedContext(const std::string& v) {
    Batch batch(changes_);
    changes_.change(extendedContext_, settings_rules::extendedContext(v),
                    [&] { store_.saveExtendedContext(extendedContext_.get()); });
}
void SuggestionSettingsModel::setMultiLineEnabled(bool v) { setFlag(isMultiLineEnabled_, v, keys::multiLineEnabled); }
void SuggestionSettingsModel::setSuggestWithinWords(bool v) { setFlag(suggestWithinWords_, v, keys::suggestWithinWords); }
void SuggestionSettingsModel::setShowFollowingWords(bool v) { setFlag(showFollowingWords_, v, keys::showFollowingWords); }
void SuggestionSettingsModel::setEmojiPickerEnabled(bool v) { setFlag(isEmojiPickerEnabled_, v, keys::emojiPickerEnabled); }
void SuggestionSettingsModel::setMacroExpansionEnabled(bool v) {
    setFlag(isMacroExpansionEnabled_, v, keys::macroExpansionEnabled);
}
void SuggestionSettingsModel::setPreferredEmojiSkinTone(EmojiSkinTone v) {
    Batch batch(changes_);
    changes_.change(preferredEmojiSkinTone_, v, [&] { store_.savePreferredEmojiSkinTone(v); });
}
void SuggestionSettingsModel::setPreferredEmojiGender(EmojiGender v) {
    Batch batch(changes_);
    changes_.change(preferredEmojiGender_, v, [&] { store_.savePreferredEmojiGender(v); });
}
void SuggestionSettingsModel::setAutoAcceptTrailingPunctuation(bool v) {
    setFlag(autoAcceptTrailingPunctuation_, v, keys::autoAcceptTrailingPunctuation);
}
void SuggestionSettingsModel::setAddSpaceAfterAccept(bool v) { setFlag(addSpaceAfterAccept_, v, keys::addSpaceAfterAccept); }
void SuggestionSettingsModel::setStreamSuggestionsWhileGenerating(bool v) {
    setFlag(streamSuggestionsWhileGenerating_, v, keys::streamSuggestionsWhileGenerating);
}
void SuggestionSettingsModel::setPredictAheadWhileTyping(bool v) {
    setFlag(predictAheadWhileTyping_, v, keys::predictAheadWhileTyping);
}
void SuggestionSettingsModel::setFadeInSuggestions(bool v) { setFlag(fadeInSuggestions_, v, keys::fadeInSuggestions); }
void SuggestionSettingsModel::setFadeInDurationSeconds(double v) {
    Batch batch(changes_);
    changes_.change(fadeInDurationSeconds_, settings_rules::fadeInDurationSeconds(v),
                    [&] { store_.saveFadeInDuration(fadeInDurationSeconds_.get()); });
}
void SuggestionSettingsModel::setGhostTextBold(bool v) { setFlag(isGhostTextBold_, v, keys::ghostTextBold); }
void SuggestionSettingsModel::setGhostTextItalic(bool v) { setFlag(isGhostTextItalic_, v, keys::ghostTextItalic); }
void SuggestionSettingsModel::setMatchesHostTextSize(bool v) { setFlag(matchesHostTextSize_, v, keys::matchesHostTextSize); }
void SuggestionSettingsModel::setAcceptanceGranularity(AcceptanceGranularity v) {
    Batch batch(changes_);
    changes_.change(acceptanceGranularity_, v, [&] { store_.saveAcceptanceGranularity(v); });
}
void SuggestionSettingsModel::setPowerBasedModelSwitchingEnabled(bool v) {
    setFlag(isPowerBasedModelSwitchingEnabled_, v, keys::powerBasedModelSwitchingEnabled);
}
void SuggestionSettingsModel::setAppleLanguageFallbackEnabled(bool v) {
    setFlag(isAppleLanguageFallbackEnabled_, v, keys::appleLanguageFallbackEnabled);
}
void SuggestionSettingsModel::setKeepsFallbackModelLoaded(bool v) {
    setFlag(keepsFallbackModelLoaded_, v, keys::keepFallbackModelLoaded);
}
void SuggestionSettingsModel::setEngine(SuggestionEngineKind engine, bool isPluggedIn) {
    Batch batch(changes_);
    if (isPluggedIn) {
        changes_.change(pluggedInEngine_, engine, [&] { store_.savePluggedInEngine(engine); });
    } else {
        changes_.change(batteryEngine_, engine, [&] { store_.saveBatteryEngine(engine); });
    }
}
void SuggestionSettingsModel::setModelFilename(const std::string& filename, bool isPluggedIn) {
    if (isPluggedIn) {
        setText(pluggedInModelFilename_, filename, keys::pluggedInModelFilename);
    } else {
        setText(batteryModelFilename_, filename, keys::batteryModelFilename);
    }
}
void SuggestionSettingsModel::setEndpointModelName(const std::string& name, bool isPluggedIn) {
    if (isPluggedIn) {
        setText(pluggedInEndpointModelName_, name, keys::pluggedInEndpointModelName);
    } else {
        setText(batteryEndpointModelName_, name, keys::batteryEndpointModelName);
    }
}
void SuggestionSettingsModel::raiseEndpointCredentialRevision() {
    Batch batch(changes_);
    changes_.announce(endpointCredentialRevision_, endpointCredentialRevision_.get() + 1);
}

// ---- Enable and pause -------------------------------------------------------------------

void SuggestionSettingsModel::enableSuggestions() {
    Batch batch(changes_);
    clearPauseState();
    setGloballyEnabled(true);
}

void SuggestionSettingsModel::toggleGloballyEnabled() {
    Batch batch(changes_);
    if (isGloballyEnabled_.get() && !isTemporarilyPaused()) {
        setGloballyEnabled(false);
    } else {
        enableSuggestions();
    }
}

// ---- Per-application lists ----------------------------------------------------------------

bool SuggestionSettingsModel::isSpellingDictionaryEnabled(SpellingDictionaryLanguage language) const {
    const auto& codes = enabledSpellingDictionaryCodes_.get();
    return std::find(codes.begin(), codes.end(), code(language)) != codes.end();
}

// ---- Length choice -----------------------------------------------------------------------

SuggestionLengthChoice SuggestionSettingsModel::lengthChoice() const {
    if (isUsingCustomWordCountRange_.get()) return SuggestionLengthChoice::custom();
    return SuggestionLengthChoice::presetChoice(selectedWordCountPreset_.get());
}

void SuggestionSettingsModel::setLengthChoice(const SuggestionLengthChoice& choice) {
    Batch batch(changes_);
    if (choice.isCustom()) {
        setUsingCustomWordCountRange(true);
        return;
    }
    setUsingCustomWordCountRange(false);
    setSelectedWordCountPreset(*choice.preset);
}

// ---- Snapshot and derived values ------------------------------------------------------------

SuggestionSettingsData SuggestionSettingsModel::settingsData() const {
    SuggestionSettingsData d;
    d.general = {isGloballyEnabled_.get(),
                 pauseSchedule_.pauseState().get(),
                 disabledApps_.disabledAppRules().get(),
                 suggestInIntegratedTerminals_.get(),
                 isPerformanceTrackingEnabled_.get(),
                 isLowPowerModeAutoDisableEnabled_.get()};
    d.engine = {selectedEngine_.get(),
                openAICompatibleBaseURL_.get(),
                openAICompatibleModelName_.get(),
                openAICompatibleAPIMode_.get(),
                isPowerBasedModelSwitchingEnabled_.get(),
                batteryEngine_.get(),
                batteryModelFilename_.get(),
                batteryEndpointModelName_.get(),
                pluggedInEngine_.get(),
                pluggedInModelFilename_.get(),
                pluggedInEndpointModelName_.get(),
                isAppleLanguageFallbackEnabled_.get(),
                keepsFallbackModelLoaded_.get()};
    d.completion = {selectedWordCountPreset_.get(),
                    isUsingCustomWordCountRange_.get(),
                    customWordCountLowWords_.get(),
                    customWordCountHighWords_.get(),
                    debounceMilliseconds_.get(),
                    focusPollIntervalMilliseconds_.get(),
                    isMultiLineEnabled_.get(),
                    suggestWithinWords_.get(),
                    showFollowingWords_.get(),
                    autoAcceptTrailingPunctuation_.get(),
                    addSpaceAfterAccept_.get(),
                    streamSuggestionsWhileGenerating_.get(),
                    predictAheadWhileTyping_.get(),
                    acceptanceGranularity_.get()};
    d.context = {isClipboardContextEnabled_.get(), isSurfaceContextEnabled_.get(), isFastModeEnabled_.get(),
                 userName_.get(),                  customRules_.get(),             responseLanguages_.get(),
                 extendedContext_.get()};
    d.correction = {suppressCompletionsOnTypo_.get(), offerTypoCorrections_.get(),
                    enabledSpellingDictionaryCodes_.get(), automaticallyFixTypos_.get()};
    d.presentation = {showIndicator_.get(),
                      showAcceptanceHint_.get(),
                      customSuggestionTextColorHex_.get(),
                      ghostTextOpacity_.get(),
                      ghostTextSizeMultiplier_.get(),
                      ghostFontSizeFloor_.get(),
                      ghostFontSizeCeiling_.get(),
                      isMenuBarIconVisible_.get(),
                      isMenuBarWordCountVisible_.get(),
                      mirrorPreference_.get(),
                      fadeInSuggestions_.get(),
                      fadeInDurationSeconds_.get(),
                      isGhostTextBold_.get(),
                      isGhostTextItalic_.get(),
                      matchesHostTextSize_.get(),
                      showDevelopmentDebugOverlays_.get()};
    d.inlineFeatures = {isEmojiPickerEnabled_.get(), isMacroExpansionEnabled_.get(), preferredEmojiSkinTone_.get(),
                        preferredEmojiGender_.get()};
    d.shortcuts = shortcuts_.settingsData();
    return d;
}

SuggestionSettingsSnapshot SuggestionSettingsModel::settingsSnapshot() const {
    // Published values are stored before they are delivered, so the model's
    // current values are exactly the latest delivered ones.
    SuggestionSettingsSnapshot s;
    s.isGloballyEnabled = isGloballyEnabled_.get();
    s.isTemporarilyPaused = pauseSchedule_.isTemporarilyPaused();
    const auto& rules = disabledApps_.disabledAppRules().get();
    s.disabledAppBundleIdentifiers.reserve(rules.size());
    for (const auto& rule : rules) s.disabledAppBundleIdentifiers.insert(rule.bundleIdentifier);
    s.suggestInIntegratedTerminals = suggestInIntegratedTerminals_.get();
    s.isLowPowerModeAutoDisableEnabled = isLowPowerModeAutoDisableEnabled_.get();
    s.selectedEngine = selectedEngine_.get();
    s.selectedWordCountPreset = selectedWordCountPreset_.get();
    s.isUsingCustomWordCountRange = isUsingCustomWordCountRange_.get();
    s.customWordCountRange = settings_rules::customWordCountRange(customWordCountLowWords_.get(),
                                                                  customWordCountHighWords_.get());
    s.isClipboardContextEnabled = isClipboardContextEnabled_.get();
    s.isSurfaceContextEnabled = isSurfaceContextEnabled_.get();
    s.userName = userName_.get();
    s.customRules = customRules_.get();
    s.extendedContext = extendedContext_.get();
    s.responseLanguages = responseLanguages_.get();
    s.debounceMilliseconds = debounceMilliseconds_.get();
    s.focusPollIntervalMilliseconds = focusPollIntervalMilliseconds_.get();
    s.isMultiLineEnabled = isMultiLineEnabled_.get();
    s.suggestWithinWords = suggestWithinWords_.get();
    s.showFollowingWords = showFollowingWords_.get();
    s.autoAcceptTrailingPunctuation = autoAcceptTrailingPunctuation_.get();
    s.addSpaceAfterAccept = addSpaceAfterAccept_.get();
    s.streamSuggestionsWhileGenerating = streamSuggestionsWhileGenerating_.get();
    s.predictAheadWhileTyping = predictAheadWhileTyping_.get();
    s.isFastModeEnabled = isFastModeEnabled_.get();
    s.mirrorPreference = mirrorPreference_.get();
    s.acceptanceGranularity = acceptanceGranularity_.get();
    s.suppressCompletionsOnTypo = suppressCompletionsOnTypo_.get();
    s.offerTypoCorrections = offerTypoCorrections_.get();
    s.enabledSpellingDictionaryCodes = enabledSpellingDictionaryCodes_.get();
    s.automaticallyFixTypos = automaticallyFixTypos_.get();
    s.doubleTapAcceptsEntireSuggestion = shortcuts_.fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord();
    s.tabLeavesSingleLineFields = shortcuts_.tabLeavesSingleLineFields().get();
    s.fullAcceptanceOverrideBundleIdentifiers =
        fullAcceptanceOverrideBundleIdentifiers(shortcuts_.perAppShortcutOverrides().get());
    return s;
}

bool SuggestionSettingsModel::shouldKeepLocalModelLoaded() const {
    switch (selectedEngine_.get()) {
        case SuggestionEngineKind::llamaOpenSource: return true;
        case SuggestionEngineKind::openAICompatible: return false;
        case SuggestionEngineKind::appleIntelligence:
            return isAppleLanguageFallbackEnabled_.get() && keepsFallbackModelLoaded_.get();
    }
    return true;
}

platform::Subscription SuggestionSettingsModel::subscribeShouldKeepLocalModelLoaded(std::function<void(bool)> handler,
                                                                                    bool deliverCurrent) {
    if (deliverCurrent) handler(shouldKeepLocalModelLoaded());
    return keepLocalModelLoaded_.subscribe([handler = std::move(handler)](const bool& value) { handler(value); });
}

PowerProfile SuggestionSettingsModel::powerProfile(bool isPluggedIn) const {
    const SuggestionEngineKind engine = isPluggedIn ? pluggedInEngine_.get() : batteryEngine_.get();
    switch (engine) {
        case SuggestionEngineKind::appleIntelligence: return PowerProfile{PowerProfile::AppleIntelligence{}};
        case SuggestionEngineKind::llamaOpenSource:
            return PowerProfile{PowerProfile::Llama{isPluggedIn ? pluggedInModelFilename_.get() : batteryModelFilename_.get()}};
        case SuggestionEngineKind::openAICompatible:
            return PowerProfile{PowerProfile::OpenAICompatible{isPluggedIn ? pluggedInEndpointModelName_.get()
                                                                           : batteryEndpointModelName_.get()}};
    }
    return PowerProfile{PowerProfile::AppleIntelligence{}};
}

// ---- Shortcut bindings ----------------------------------------------------------------------

std::optional<std::string> SuggestionSettingsModel::acceptanceHintLabel(
    const std::optional<std::string>& bundleIdentifier) const {
    if (!showAcceptanceHint_.get()) return std::nullopt;
    return shortcuts_.acceptanceKeyLabel(bundleIdentifier);
}

// ---- Reset -------------------------------------------------------------------------------------

std::expected<void, std::string> SuggestionSettingsModel::resetToDefaults() {
    std::expected<void, std::string> keyDeletion;
    Batch batch(changes_);
    for (std::string_view key : kResetKeys) store_.remove(key);
    const SuggestionSettingsData data = store_.load(configuration_, now());
    apply(data, /*announce=*/true);
    if (deleteEndpointAPIKey_) {
        if (auto result = deleteEndpointAPIKey_(); result) {
            changes_.announce(endpointCredentialRevision_, endpointCredentialRevision_.get() + 1);
        } else {
            logger_.error("Failed to clear endpoint API key during settings reset: " + result.error());
            keyDeletion = std::unexpected(result.error());
        }
    }
    reschedulePauseExpiration();
    return keyDeletion;
}

}  // namespace dravel
