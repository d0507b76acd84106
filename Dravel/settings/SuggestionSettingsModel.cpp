#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Dravel/base/IdentityText.h"
#include "Platform/defaults/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dravel {

namespace keys = settings_keys;

std::string_view title(ShortcutAction action) {
    switch (action) {
        case ShortcutAction::acceptWord: return "Accept Word";
        case ShortcutAction::acceptEntireSuggestion: return "Accept Entire Suggestion";
        case ShortcutAction::toggleGlimbo: return "Toggle Dravel";
    }
    return "";
}

// ---- The change rule's equality ------------------------------------------------

namespace {

template <typename T>
bool settingsEqual(const T& a, const T& b) {
    return a == b;
}
bool settingsEqual(const std::string& a, const std::string& b) { return identity_text::canonicallyEqual(a, b); }
bool settingsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || identity_text::canonicallyEqual(*a, *b);
}
bool settingsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!identity_text::canonicallyEqual(a[i], b[i])) return false;
    }
    return true;
}
bool settingsEqual(const SuggestionShortcutBindingSettings& a, const SuggestionShortcutBindingSettings& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers && identity_text::canonicallyEqual(a.label, b.label);
}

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

// Every operation runs inside one batch: the snapshot publisher is flushed
// once, when the outermost operation ends, so an operation that changes
// several settings builds at most one snapshot.
class SuggestionSettingsModel::Batch {
public:
    explicit Batch(SuggestionSettingsModel& model) : model_(model) { ++model_.batchDepth_; }
    ~Batch() {
        if (--model_.batchDepth_ == 0) model_.endOfBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    SuggestionSettingsModel& model_;
};

// ---- Construction ---------------------------------------------------------------

SuggestionSettingsModel::SuggestionSettingsModel(SuggestionConfiguration configuration,
                                                 platform::UserDefaults& userDefaults, platform::RunLoop& runLoop,
                                                 SuggestionCalendar calendar, EndpointAPIKeyDeletion deleteEndpointAPIKey)
    : store_(userDefaults, calendar.locale),
      configuration_(std::move(configuration)),
      runLoop_(runLoop),
      calendar_(std::move(calendar)),
      deleteEndpointAPIKey_(std::move(deleteEndpointAPIKey)),
      snapshotPublisher_([this] { return settingsSnapshot(); }) {
    const SuggestionSettingsData data = store_.load(configuration_, now());
    apply(data, /*announce=*/false);
    wireDerivedPublishers();
    Batch batch(*this);
    reschedulePauseExpiration();
}

SuggestionSettingsModel::~SuggestionSettingsModel() {
    lifetime_.invalidate();
    pauseExpirationTimer_.cancel();
}

void SuggestionSettingsModel::endOfBatch() { snapshotPublisher_.flush(); }

platform::Subscription SuggestionSettingsModel::subscribeWillChange(std::function<void()> handler) {
    return willChange_.subscribe([handler = std::move(handler)](const SettingsWillChange&) { handler(); });
}

template <typename T>
void SuggestionSettingsModel::announce(SettingValue<T>& setting, T value) {
    willChange_.send({});
    setting.assign(std::move(value));
}

template <typename T, typename Write>
bool SuggestionSettingsModel::change(SettingValue<T>& setting, T value, Write write) {
    if (settingsEqual(setting.get(), value)) return false;
    announce(setting, std::move(value));
    write();
    return true;
}

void SuggestionSettingsModel::apply(const SuggestionSettingsData& data, bool announceAll) {
    auto put = [&](auto& setting, auto value) {
        if (announceAll) {
            announce(setting, std::move(value));
        } else {
            setting.assign(std::move(value));
        }
    };
    const auto& g = data.general;
    const auto& e = data.engine;
    const auto& c = data.completion;
    const auto& x = data.context;
    const auto& r = data.correction;
    const auto& p = data.presentation;
    const auto& i = data.inlineFeatures;
    const auto& s = data.shortcuts;
    put(isGloballyEnabled_, g.isGloballyEnabled);
    put(pauseState_, g.pauseState);
    put(showIndicator_, p.showIndicator);
    put(showAcceptanceHint_, p.showAcceptanceHint);
    put(showDevelopmentDebugOverlays_, p.showDevelopmentDebugOverlays);
    put(disabledAppRules_, g.disabledAppRules);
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
    put(acceptanceBinding_, s.acceptance);
    put(fullAcceptanceShortcut_, s.fullAcceptance);
    put(globalToggleBinding_, s.globalToggle);
    put(perAppShortcutOverrides_, s.perAppOverrides);
    put(tabLeavesSingleLineFields_, s.tabLeavesSingleLineFields);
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
        if (batchDepth_ == 0) snapshotPublisher_.flush();
    };
    auto& subs = internalSubscriptions_;
    subs += isGloballyEnabled_.subscribe(dirty, false);
    subs += pauseState_.subscribe(dirty, false);
    subs += disabledAppRules_.subscribe(dirty, false);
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
    auto lastDoubleTap = std::make_shared<bool>(fullAcceptanceShortcut_.get().isDoubleTapOfAcceptWord());
    subs += fullAcceptanceShortcut_.subscribe(
        [this, lastDoubleTap, dirty](const FullAcceptanceShortcut& value) {
            if (value.isDoubleTapOfAcceptWord() == *lastDoubleTap) return;
            *lastDoubleTap = value.isDoubleTapOfAcceptWord();
            dirty(value);
        },
        false);
    subs += perAppShortcutOverrides_.subscribe(dirty, false);
    subs += tabLeavesSingleLineFields_.subscribe(dirty, false);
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
    Batch batch(*this);
    change(setting, value, [&] { store_.writeBool(key, setting.get()); });
}

void SuggestionSettingsModel::setText(SettingValue<std::string>& setting, const std::string& value,
                                      std::string_view key) {
    Batch batch(*this);
    change(setting, value, [&] { store_.writeString(key, setting.get()); });
}

void SuggestionSettingsModel::setGloballyEnabled(bool v) { setFlag(isGloballyEnabled_, v, keys::globallyEnabled); }
void SuggestionSettingsModel::setShowIndicator(bool v) {
    Batch batch(*this);
    change(showIndicator_, v, [&] { store_.saveShowIndicator(showIndicator_.get()); });
}
void SuggestionSettingsModel::setShowAcceptanceHint(bool v) { setFlag(showAcceptanceHint_, v, keys::showAcceptanceHint); }
void SuggestionSettingsModel::setSuggestInIntegratedTerminals(bool v) {
    setFlag(suggestInIntegratedTerminals_, v, keys::suggestInIntegratedTerminals);
}
void SuggestionSettingsModel::setCustomSuggestionTextColorHex(const std::optional<std::string>& value) {
    Batch batch(*this);
    change(customSuggestionTextColorHex_, settings_rules::colorHex(value),
           [&] { store_.saveCustomSuggestionTextColorHex(customSuggestionTextColorHex_.get()); });
}
void SuggestionSettingsModel::setGhostTextOpacity(double v) {
    Batch batch(*this);
    change(ghostTextOpacity_, settings_rules::ghostTextOpacity(v),
           [&] { store_.writeDouble(keys::ghostTextOpacity, ghostTextOpacity_.get()); });
}
void SuggestionSettingsModel::setGhostTextSizeMultiplier(double v) {
    Batch batch(*this);
    change(ghostTextSizeMultiplier_, settings_rules::ghostTextSizeMultiplier(v),
           [&] { store_.writeDouble(keys::ghostTextSizeMultiplier, ghostTextSizeMultiplier_.get()); });
}
void SuggestionSettingsModel::setGhostFontSizeFloor(double v) {
    Batch batch(*this);
    const double floor = settings_rules::ghostFontSizeFloor(v);
    if (!change(ghostFontSizeFloor_, floor, [&] { store_.writeDouble(keys::ghostFontSizeFloor, floor); })) return;
    if (floor > ghostFontSizeCeiling_.get()) setGhostFontSizeCeiling(floor);
}
void SuggestionSettingsModel::setGhostFontSizeCeiling(double v) {
    Batch batch(*this);
    const double ceiling = settings_rules::ghostFontSizeCeiling(v);
    if (!change(ghostFontSizeCeiling_, ceiling, [&] { store_.writeDouble(keys::ghostFontSizeCeiling, ceiling); })) return;
    if (ghostFontSizeFloor_.get() > ceiling) {
        const double floor = std::clamp(ceiling, 9.0, 24.0);
        change(ghostFontSizeFloor_, floor, [&] { store_.writeDouble(keys::ghostFontSizeFloor, floor); });
    }
}
void SuggestionSettingsModel::setSelectedEngine(SuggestionEngineKind v) {
    Batch batch(*this);
    change(selectedEngine_, v, [&] { store_.writeString(keys::selectedEngine, std::string(rawValue(v))); });
}
void SuggestionSettingsModel::setOpenAICompatibleBaseURL(const std::string& v) {
    setText(openAICompatibleBaseURL_, v, keys::openAICompatibleBaseURL);
}
void SuggestionSettingsModel::setOpenAICompatibleModelName(const std::string& v) {
    setText(openAICompatibleModelName_, v, keys::openAICompatibleModelName);
}
void SuggestionSettingsModel::setOpenAICompatibleAPIMode(OpenAICompatibleAPIMode v) {
    Batch batch(*this);
    change(openAICompatibleAPIMode_, v,
           [&] { store_.writeString(keys::openAICompatibleAPIMode, std::string(rawValue(v))); });
}
void SuggestionSettingsModel::setSelectedWordCountPreset(SuggestionWordCountPreset v) {
    Batch batch(*this);
    change(selectedWordCountPreset_, v, [&] { store_.saveSelectedWordCountPreset(v); });
}
void SuggestionSettingsModel::setUsingCustomWordCountRange(bool v) {
    setFlag(isUsingCustomWordCountRange_, v, keys::usingCustomWordCountRange);
}
void SuggestionSettingsModel::setCustomWordCountRange(std::int64_t low, std::int64_t high) {
    Batch batch(*this);
    const auto range = settings_rules::customWordCountRange(low, high);
    if (range.lowWords == customWordCountLowWords_.get() && range.highWords == customWordCountHighWords_.get()) return;
    announce(customWordCountLowWords_, range.lowWords);
    announce(customWordCountHighWords_, range.highWords);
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
    Batch batch(*this);
    std::vector<std::string> codes = enabledSpellingDictionaryCodes_.get();
    const std::string languageCode(code(language));
    if (enabled) {
        codes.push_back(languageCode);
    } else {
        std::erase(codes, languageCode);
    }
    change(enabledSpellingDictionaryCodes_, normalizedSpellingDictionaryCodes(codes), [&] {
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
    Batch batch(*this);
    change(mirrorPreference_, v, [&] { store_.saveMirrorPreference(v); });
}
void SuggestionSettingsModel::setUserName(const std::string& v) { setText(userName_, v, keys::userName); }

void SuggestionSettingsModel::setCustomRules(const std::vector<std::string>& rules) {
    Batch batch(*this);
    change(customRules_, settings_rules::customRules(rules),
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
    Batch batch(*this);
    change(responseLanguages_, settings_rules::responseLanguages(languages),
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
    Batch batch(*this);
    change(extendedContext_, settings_rules::extendedContext(v),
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
    Batch batch(*this);
    change(preferredEmojiSkinTone_, v, [&] { store_.savePreferredEmojiSkinTone(v); });
}
void SuggestionSettingsModel::setPreferredEmojiGender(EmojiGender v) {
    Batch batch(*this);
    change(preferredEmojiGender_, v, [&] { store_.savePreferredEmojiGender(v); });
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
    Batch batch(*this);
    change(fadeInDurationSeconds_, settings_rules::fadeInDurationSeconds(v),
           [&] { store_.saveFadeInDuration(fadeInDurationSeconds_.get()); });
}
void SuggestionSettingsModel::setGhostTextBold(bool v) { setFlag(isGhostTextBold_, v, keys::ghostTextBold); }
void SuggestionSettingsModel::setGhostTextItalic(bool v) { setFlag(isGhostTextItalic_, v, keys::ghostTextItalic); }
void SuggestionSettingsModel::setMatchesHostTextSize(bool v) { setFlag(matchesHostTextSize_, v, keys::matchesHostTextSize); }
void SuggestionSettingsModel::setTabLeavesSingleLineFields(bool v) {
    setFlag(tabLeavesSingleLineFields_, v, keys::tabLeavesSingleLineFields);
}
void SuggestionSettingsModel::setAcceptanceGranularity(AcceptanceGranularity v) {
    Batch batch(*this);
    change(acceptanceGranularity_, v, [&] { store_.saveAcceptanceGranularity(v); });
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
    Batch batch(*this);
    if (isPluggedIn) {
        change(pluggedInEngine_, engine, [&] { store_.savePluggedInEngine(engine); });
    } else {
        change(batteryEngine_, engine, [&] { store_.saveBatteryEngine(engine); });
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
    Batch batch(*this);
    announce(endpointCredentialRevision_, endpointCredentialRevision_.get() + 1);
}

// ---- Enable and pause -------------------------------------------------------------------

void SuggestionSettingsModel::pause(SuggestionPauseDuration duration) {
    Batch batch(*this);
    const SuggestionPauseState state = dravel::pauseState(duration, now(), calendar_);
    if (!change(pauseState_, std::optional<SuggestionPauseState>(state),
                [&] { store_.savePauseState(pauseState_.get()); })) {
        return;
    }
    reschedulePauseExpiration();
}

void SuggestionSettingsModel::clearPauseState() {
    Batch batch(*this);
    pauseExpirationTimer_.cancel();
    change(pauseState_, std::optional<SuggestionPauseState>(), [&] { store_.savePauseState(std::nullopt); });
}

void SuggestionSettingsModel::enableSuggestions() {
    Batch batch(*this);
    clearPauseState();
    setGloballyEnabled(true);
}

void SuggestionSettingsModel::toggleGloballyEnabled() {
    Batch batch(*this);
    if (isGloballyEnabled_.get() && !isTemporarilyPaused()) {
        setGloballyEnabled(false);
    } else {
        enableSuggestions();
    }
}

void SuggestionSettingsModel::reschedulePauseExpiration() {
    Batch batch(*this);
    pauseExpirationTimer_.cancel();
    const auto& pause = pauseState_.get();
    if (!pause || pause->isIndefinite()) return;
    const double endSeconds = *pause->untilSeconds();
    const platform::WallTime current = now();
    if (!(endSeconds > secondsSinceReferenceDate(current))) {
        clearPauseState();
        return;
    }
    // Rounded up, so the timer never fires before the end.
    const auto remaining = std::chrono::duration<double>(endSeconds - secondsSinceReferenceDate(current));
    const auto delay = std::chrono::ceil<platform::Duration>(remaining);
    pauseExpirationTimer_ =
        runLoop_.postAfter(delay, lifetime_, [this] { runLoop_.post(lifetime_, [this] { clearPauseState(); }); });
}

bool SuggestionSettingsModel::isTemporarilyPaused() const { return isPauseInForce(pauseState_.get(), now()); }

std::optional<std::string> SuggestionSettingsModel::pauseStatusText() const {
    const auto& pause = pauseState_.get();
    if (!pause) return std::nullopt;
    return pause->statusText(now(), calendar_);
}

// ---- Per-application lists ----------------------------------------------------------------

bool SuggestionSettingsModel::isApplicationDisabled(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return false;
    const std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (trimmed.empty()) return false;
    for (const auto& rule : disabledAppRules_.get()) {
        if (rule.bundleIdentifier == trimmed) return true;
    }
    return false;
}

bool SuggestionSettingsModel::isSpellingDictionaryEnabled(SpellingDictionaryLanguage language) const {
    const auto& codes = enabledSpellingDictionaryCodes_.get();
    return std::find(codes.begin(), codes.end(), code(language)) != codes.end();
}

void SuggestionSettingsModel::setDisabledAppRules(std::vector<DisabledApplicationRule> rules) {
    change(disabledAppRules_, std::move(rules), [&] { store_.saveDisabledAppRules(disabledAppRules_.get()); });
}

void SuggestionSettingsModel::setPerAppShortcutOverrides(std::vector<PerAppShortcutOverride> overrides) {
    change(perAppShortcutOverrides_, std::move(overrides),
           [&] { store_.savePerAppShortcutOverrides(perAppShortcutOverrides_.get()); });
}

void SuggestionSettingsModel::addDisabledApplication(const std::string& bundleIdentifier,
                                                     const std::string& displayName) {
    Batch batch(*this);
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return;
    DisabledApplicationRule rule{id, displayNameOrFallback(displayName, id)};
    setDisabledAppRules(upserting(rule, disabledAppRules_.get()));
}

void SuggestionSettingsModel::removeDisabledApplication(const std::optional<std::string>& bundleIdentifier) {
    Batch batch(*this);
    if (!bundleIdentifier) return;
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (id.empty()) return;
    auto rules = disabledAppRules_.get();
    std::erase_if(rules, [&](const DisabledApplicationRule& rule) { return rule.bundleIdentifier == id; });
    setDisabledAppRules(std::move(rules));
}

std::optional<PerAppShortcutOverride> SuggestionSettingsModel::perAppShortcutOverride(
    const std::string& bundleIdentifier) const {
    for (const auto& entry : perAppShortcutOverrides_.get()) {
        if (entry.bundleIdentifier == bundleIdentifier) return entry;
    }
    return std::nullopt;
}

std::optional<PerAppShortcutOverride> SuggestionSettingsModel::makePerAppShortcutOverride(
    const std::string& bundleIdentifier, const std::string& displayName) const {
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return std::nullopt;
    std::string name = displayNameOrFallback(displayName, id);
    if (auto existing = perAppShortcutOverride(id)) {
        existing->displayName = std::move(name);
        return existing;
    }
    return PerAppShortcutOverride{id, std::move(name), std::nullopt, std::nullopt};
}

void SuggestionSettingsModel::upsertPerAppShortcutOverride(const PerAppShortcutOverride& entry) {
    Batch batch(*this);
    // The list never holds a blank or untrimmed identifier.
    PerAppShortcutOverride normalized = entry;
    normalized.bundleIdentifier = identity_text::trimmedWhitespaceAndNewlines(entry.bundleIdentifier);
    if (normalized.bundleIdentifier.empty()) return;
    normalized.displayName = displayNameOrFallback(entry.displayName, normalized.bundleIdentifier);
    setPerAppShortcutOverrides(upserting(normalized, perAppShortcutOverrides_.get()));
}

void SuggestionSettingsModel::clearPerAppShortcutBinding(const std::string& bundleIdentifier,
                                                         PerAppShortcutKeyPath keyPath) {
    Batch batch(*this);
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return;
    auto existing = perAppShortcutOverride(id);
    if (!existing) return;
    if (keyPath == PerAppShortcutKeyPath::acceptance) {
        existing->acceptance.reset();
    } else {
        existing->fullAcceptance.reset();
    }
    setPerAppShortcutOverrides(upserting(*existing, perAppShortcutOverrides_.get()));
}

void SuggestionSettingsModel::removePerAppShortcutOverride(const std::optional<std::string>& bundleIdentifier) {
    Batch batch(*this);
    if (!bundleIdentifier) return;
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (id.empty()) return;
    auto overrides = perAppShortcutOverrides_.get();
    std::erase_if(overrides, [&](const PerAppShortcutOverride& entry) { return entry.bundleIdentifier == id; });
    setPerAppShortcutOverrides(std::move(overrides));
}

// ---- Length choice -----------------------------------------------------------------------

SuggestionLengthChoice SuggestionSettingsModel::lengthChoice() const {
    if (isUsingCustomWordCountRange_.get()) return SuggestionLengthChoice::custom();
    return SuggestionLengthChoice::presetChoice(selectedWordCountPreset_.get());
}

void SuggestionSettingsModel::setLengthChoice(const SuggestionLengthChoice& choice) {
    Batch batch(*this);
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
    d.general = {isGloballyEnabled_.get(),           pauseState_.get(),
                 disabledAppRules_.get(),            suggestInIntegratedTerminals_.get(),
                 isPerformanceTrackingEnabled_.get(), isLowPowerModeAutoDisableEnabled_.get()};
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
    d.shortcuts = {acceptanceBinding_.get(), fullAcceptanceShortcut_.get(), globalToggleBinding_.get(),
                   perAppShortcutOverrides_.get(), tabLeavesSingleLineFields_.get()};
    return d;
}

SuggestionSettingsSnapshot SuggestionSettingsModel::settingsSnapshot() const {
    // Published values are stored before they are delivered, so the model's
    // current values are exactly the latest delivered ones.
    SuggestionSettingsSnapshot s;
    s.isGloballyEnabled = isGloballyEnabled_.get();
    s.isTemporarilyPaused = isPauseInForce(pauseState_.get(), now());
    const auto& rules = disabledAppRules_.get();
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
    s.doubleTapAcceptsEntireSuggestion = fullAcceptanceShortcut_.get().isDoubleTapOfAcceptWord();
    s.tabLeavesSingleLineFields = tabLeavesSingleLineFields_.get();
    s.fullAcceptanceOverrideBundleIdentifiers = fullAcceptanceOverrideBundleIdentifiers(perAppShortcutOverrides_.get());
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

void SuggestionSettingsModel::applyAcceptPair(SuggestionShortcutBindingSettings acceptance, FullAcceptanceShortcut full) {
    if (!(full == fullAcceptanceShortcut_.get())) {
        announce(fullAcceptanceShortcut_, std::move(full));
        store_.saveFullAcceptanceShortcut(fullAcceptanceShortcut_.get());
    }
    if (!(acceptance == acceptanceBinding_.get())) {
        announce(acceptanceBinding_, std::move(acceptance));
        store_.saveAcceptanceBinding(acceptanceBinding_.get());
    }
}

void SuggestionSettingsModel::setAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(*this);
    auto acceptance = acceptanceBinding_.get();
    auto full = fullAcceptanceShortcut_.get();
    if (binding == acceptance) return;
    if (auto f = full.binding(); f && f->sameKeyCombination(binding) && f->keyCode != kUnassignedKeyCode) {
        full = FullAcceptanceShortcut::unbound();
    }
    applyAcceptPair(binding, full);
}

void SuggestionSettingsModel::resetAcceptanceBinding() {
    Batch batch(*this);
    const auto tab = SuggestionShortcutBindingSettings::tab();
    auto full = fullAcceptanceShortcut_.get();
    if (acceptanceBinding_.get() == tab) return;
    if (auto f = full.binding(); f && f->sameKeyCombination(tab)) full = FullAcceptanceShortcut::unbound();
    applyAcceptPair(tab, full);
}

void SuggestionSettingsModel::clearAcceptanceBinding() {
    Batch batch(*this);
    auto full = fullAcceptanceShortcut_.get();
    if (full.isDoubleTapOfAcceptWord()) full = FullAcceptanceShortcut::unbound();
    applyAcceptPair(SuggestionShortcutBindingSettings::unassigned(), full);
}

void SuggestionSettingsModel::setFullAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(*this);
    auto acceptance = acceptanceBinding_.get();
    auto full = fullAcceptanceShortcut_.get();
    if (!binding.isAssigned()) {
        if (full.isKey()) full = FullAcceptanceShortcut::unbound();
        applyAcceptPair(acceptance, full);
        return;
    }
    if (auto f = full.binding(); f && *f == binding) return;
    if (acceptance.sameKeyCombination(binding)) acceptance = SuggestionShortcutBindingSettings::unassigned();
    applyAcceptPair(acceptance, FullAcceptanceShortcut::key(binding));
}

void SuggestionSettingsModel::resetFullAcceptanceShortcut() {
    Batch batch(*this);
    const auto grave = SuggestionShortcutBindingSettings::graveAccent();
    auto acceptance = acceptanceBinding_.get();
    if (auto f = fullAcceptanceShortcut_.get().binding(); f && *f == grave) return;
    if (acceptance.sameKeyCombination(grave)) acceptance = SuggestionShortcutBindingSettings::unassigned();
    applyAcceptPair(acceptance, FullAcceptanceShortcut::key(grave));
}

void SuggestionSettingsModel::clearFullAcceptanceShortcut() {
    Batch batch(*this);
    applyAcceptPair(acceptanceBinding_.get(), FullAcceptanceShortcut::unbound());
}

void SuggestionSettingsModel::useDoubleTapForFullAcceptance() {
    Batch batch(*this);
    if (!acceptanceBinding_.get().isAssigned()) return;
    applyAcceptPair(acceptanceBinding_.get(), FullAcceptanceShortcut::doubleTapOfAcceptWord());
}

void SuggestionSettingsModel::setGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(*this);
    change(globalToggleBinding_, binding, [&] { store_.saveGlobalToggleBinding(globalToggleBinding_.get()); });
}

bool SuggestionSettingsModel::isAcceptanceBindingDefault() const {
    const auto& b = acceptanceBinding_.get();
    return b.keyCode == 48 && b.modifiers.isEmpty();
}

bool SuggestionSettingsModel::isFullAcceptanceShortcutDefault() const { return fullAcceptanceShortcut_.get().isDefault(); }

std::optional<SuggestionShortcutBindingSettings> SuggestionSettingsModel::assignedAcceptanceBinding() const {
    if (acceptanceBinding_.get().isAssigned()) return acceptanceBinding_.get();
    return std::nullopt;
}

SuggestionShortcutBindingSettings SuggestionSettingsModel::acceptanceBinding(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto* entry = dravel::perAppShortcutOverride(bundleIdentifier, perAppShortcutOverrides_.get());
    if (entry && entry->acceptance) return *entry->acceptance;
    return acceptanceBinding_.get();
}

SuggestionShortcutBindingSettings SuggestionSettingsModel::fullAcceptanceBinding(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto* entry = dravel::perAppShortcutOverride(bundleIdentifier, perAppShortcutOverrides_.get());
    if (entry && entry->fullAcceptance) return *entry->fullAcceptance;
    return fullAcceptanceShortcut_.get().effectiveBinding();
}

std::string SuggestionSettingsModel::fullAcceptanceLabel(const std::optional<std::string>& bundleIdentifier) const {
    const auto full = fullAcceptanceBinding(bundleIdentifier);
    if (fullAcceptanceShortcut_.get().isDoubleTapOfAcceptWord() && !full.isAssigned()) {
        const auto acceptance = acceptanceBinding(bundleIdentifier);
        if (acceptance.isAssigned()) return acceptance.label + " " + acceptance.label;
    }
    return full.label;
}

std::optional<std::string> SuggestionSettingsModel::acceptanceHintLabel(
    const std::optional<std::string>& bundleIdentifier) const {
    if (!showAcceptanceHint_.get()) return std::nullopt;
    const auto acceptance = acceptanceBinding(bundleIdentifier);
    if (acceptance.isAssigned()) return acceptance.label;
    const auto full = fullAcceptanceBinding(bundleIdentifier);
    if (full.isAssigned()) return full.label;
    return std::nullopt;
}

std::optional<std::string> SuggestionSettingsModel::conflictingShortcutTitle(std::uint16_t keyCode,
                                                                             ShortcutModifierMask modifiers,
                                                                             ShortcutAction action) const {
    if (keyCode == kUnassignedKeyCode) return std::nullopt;
    for (ShortcutAction other : kAllShortcutActions) {
        if (other == action) continue;
        SuggestionShortcutBindingSettings binding;
        switch (other) {
            case ShortcutAction::acceptWord: binding = acceptanceBinding_.get(); break;
            case ShortcutAction::acceptEntireSuggestion: binding = fullAcceptanceShortcut_.get().effectiveBinding(); break;
            case ShortcutAction::toggleGlimbo: binding = globalToggleBinding_.get(); break;
        }
        if (binding.keyCode == keyCode && binding.modifiers == modifiers) return std::string(title(other));
    }
    return std::nullopt;
}

// ---- Reset -------------------------------------------------------------------------------------

std::expected<void, std::string> SuggestionSettingsModel::resetToDefaults() {
    std::expected<void, std::string> keyDeletion;
    Batch batch(*this);
    for (std::string_view key : kResetKeys) store_.remove(key);
    const SuggestionSettingsData data = store_.load(configuration_, now());
    apply(data, /*announce=*/true);
    if (deleteEndpointAPIKey_) {
        if (auto result = deleteEndpointAPIKey_(); result) {
            announce(endpointCredentialRevision_, endpointCredentialRevision_.get() + 1);
        } else {
            logger_.error("Failed to clear endpoint API key during settings reset: " + result.error());
            keyDeletion = std::unexpected(result.error());
        }
    }
    reschedulePauseExpiration();
    return keyDeletion;
}

}  // namespace dravel
