#include "Dravel/settings/SuggestionSettingsStore.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/base/UniqueTrimmedStrings.h"
#include "Dravel/settings/LanguageOption.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Platform/defaults/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel {

namespace keys = settings_keys;

// ---- Normalisations --------------------------------------------------------

namespace settings_rules {
namespace {
double clampFinite(double value, double fallback, double low, double high) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}
}  // namespace

double ghostTextOpacity(double value) { return clampFinite(value, kDefaultGhostTextOpacity, 0.3, 1.0); }
double ghostTextSizeMultiplier(double value) { return clampFinite(value, kDefaultGhostTextSizeMultiplier, 0.7, 1.3); }
double ghostFontSizeFloor(double value) { return clampFinite(value, kDefaultGhostFontSizeFloor, 9, 24); }
double ghostFontSizeCeiling(double value) { return clampFinite(value, kDefaultGhostFontSizeCeiling, 16, 96); }
double fadeInDurationSeconds(double value) { return clampFinite(value, kDefaultFadeInDurationSeconds, 0.05, 0.3); }

std::optional<std::string> colorHex(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string text = identity_text::trimmedWhitespaceAndNewlines(*value);
    std::erase(text, '#');
    text = identity_text::uppercased(text);
    if (text.size() != 6) return std::nullopt;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    return text;
}

SuggestionWordRange customWordCountRange(std::int64_t low, std::int64_t high) {
    const std::int64_t l = std::clamp<std::int64_t>(low, 1, 50);
    return {l, std::clamp<std::int64_t>(high, l, 50)};
}

std::string extendedContext(std::string_view value) {
    return identity_text::prefixCharacters(value, kExtendedContextMaxLength);
}

std::vector<std::string> customRules(const std::vector<std::string>& rules) {
    return uniqueTrimmedStrings(rules, kCustomRuleLimit, kCustomRuleMaxLength);
}

std::vector<std::string> responseLanguages(const std::vector<std::string>& languages) {
    return uniqueTrimmedStrings(languages, kResponseLanguageLimit, kResponseLanguageMaxLength);
}

}  // namespace settings_rules

// ---- Reading ---------------------------------------------------------------

namespace {

using platform::DefaultsValue;
using platform::UserDefaults;

// "flag": the stored value when it is a boolean, else the default.
bool readFlag(const UserDefaults& d, std::string_view key, bool fallback) {
    auto value = d.object(key);
    if (value && value->is_boolean()) return value->get<bool>();
    return fallback;
}

// A whole number of any stored numeric form; booleans and fractions are not.
std::optional<std::int64_t> wholeNumber(const DefaultsValue& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// "integer": the stored value when it is a whole number, else absent.
std::optional<std::int64_t> readInteger(const UserDefaults& d, std::string_view key) {
    auto value = d.object(key);
    if (!value) return std::nullopt;
    return wholeNumber(*value);
}

// An integer within [low, high], else the default (rule G).
std::int64_t readIntegerInRange(const UserDefaults& d, std::string_view key, std::int64_t fallback, std::int64_t low,
                                std::int64_t high) {
    auto value = readInteger(d, key);
    if (!value || *value < low || *value > high) return fallback;
    return *value;
}

// "number": present: the stored value read as a number (0 when it cannot
// be); absent: the default.
double readNumber(const UserDefaults& d, std::string_view key, double fallback) {
    if (!d.object(key)) return fallback;
    return d.doubleValue(key);
}

// "text": the stored value when it is text.
std::optional<std::string> readText(const UserDefaults& d, std::string_view key) {
    auto value = d.object(key);
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

// "text list": the stored value when it is a list of texts, else empty.
std::vector<std::string> readTextList(const UserDefaults& d, std::string_view key) {
    auto value = d.object(key);
    if (!value || !value->is_array()) return {};
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) return {};
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::optional<std::string> readDataAsText(const UserDefaults& d, std::string_view key) {
    auto bytes = d.data(key);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

template <typename E>
E readEnum(const UserDefaults& d, std::string_view key, E fallback, std::optional<E> (*parse)(std::string_view)) {
    if (auto text = readText(d, key)) {
        if (auto value = parse(*text)) return *value;
    }
    return fallback;
}

// Rule D: min(stored or configured, configured), clamped to 10...500.
std::int64_t readMilliseconds(const UserDefaults& d, std::string_view key, std::int64_t configured) {
    const std::int64_t stored = readInteger(d, key).value_or(configured);
    return std::clamp<std::int64_t>(std::min(stored, configured), 10, 500);
}

constexpr std::int64_t kMaxKeyCode = 65535;
constexpr std::int64_t kMaxModifiers = 4294967295LL;

}  // namespace

SuggestionSettingsData SuggestionSettingsStore::load(const SuggestionConfiguration& configuration,
                                                     platform::WallTime now) const {
    // Phase 3 writes every value back: the file is rewritten once, and only
    // when a value changed.
    UserDefaults::ChangeBatch batch(*userDefaults_);
    const UserDefaults& d = *userDefaults_;
    SuggestionSettingsData data;
    auto& general = data.general;
    auto& engine = data.engine;
    auto& completion = data.completion;
    auto& context = data.context;
    auto& correction = data.correction;
    auto& presentation = data.presentation;
    auto& inlineFeatures = data.inlineFeatures;
    auto& shortcuts = data.shortcuts;

    // Phase 1: read every key in table order and normalise.
    general.isGloballyEnabled = readFlag(d, keys::globallyEnabled, true);

    general.pauseState.reset();
    if (auto bytes = readDataAsText(d, keys::suggestionPauseState)) {
        if (auto pause = SuggestionPauseState::decode(*bytes); pause && pause->isInForce(now)) {
            general.pauseState = *pause;  // rule A: an ended pause is dropped
        }
    }

    if (auto bytes = readDataAsText(d, keys::disabledAppRules)) {
        if (auto rules = decodeDisabledAppRules(*bytes)) {
            general.disabledAppRules = normalizedApplicationList(std::move(*rules), collationLocale_);
        }
    }
    if (auto bytes = readDataAsText(d, keys::perAppShortcutOverrides)) {
        if (auto overrides = decodePerAppShortcutOverrides(*bytes)) {
            shortcuts.perAppOverrides = normalizedApplicationList(std::move(*overrides), collationLocale_);
        }
    }

    const bool doubleTap = readFlag(d, keys::doubleTapAcceptsEntireSuggestion, false);
    shortcuts.tabLeavesSingleLineFields = readFlag(d, keys::tabLeavesSingleLineFields, false);

    if (auto mode = readText(d, keys::selectedIndicatorMode)) {
        presentation.showIndicator = *mode != "hidden";
    } else {
        presentation.showIndicator = readFlag(d, keys::showCaretIndicator, true);
    }
    presentation.showAcceptanceHint = readFlag(d, keys::showAcceptanceHint, true);
    general.suggestInIntegratedTerminals = readFlag(d, keys::suggestInIntegratedTerminals, false);
    presentation.customSuggestionTextColorHex = settings_rules::colorHex(readText(d, keys::customSuggestionTextColorHex));
    presentation.ghostTextOpacity = settings_rules::ghostTextOpacity(readNumber(d, keys::ghostTextOpacity, 1.0));
    presentation.ghostTextSizeMultiplier =
        settings_rules::ghostTextSizeMultiplier(readNumber(d, keys::ghostTextSizeMultiplier, 1.0));
    presentation.ghostFontSizeFloor = settings_rules::ghostFontSizeFloor(readNumber(d, keys::ghostFontSizeFloor, 11.0));
    presentation.ghostFontSizeCeiling = std::max(
        settings_rules::ghostFontSizeCeiling(readNumber(d, keys::ghostFontSizeCeiling, 48.0)),
        presentation.ghostFontSizeFloor);

    engine.selectedEngine = readEnum(d, keys::selectedEngine, SuggestionEngineKind::llamaOpenSource,
                                     &parseSuggestionEngineKind);
    engine.openAICompatibleBaseURL =
        readText(d, keys::openAICompatibleBaseURL).value_or(settings_rules::kDefaultOpenAICompatibleBaseURL);
    engine.openAICompatibleModelName =
        identity_text::trimmedWhitespaceAndNewlines(readText(d, keys::openAICompatibleModelName).value_or(""));
    engine.openAICompatibleAPIMode = readText(d, keys::openAICompatibleAPIMode) == std::optional<std::string>("completions")
                                         ? OpenAICompatibleAPIMode::completions
                                         : OpenAICompatibleAPIMode::chatCompletions;

    completion.selectedWordCountPreset = configuration.defaultWordCountPreset;
    if (auto preset = readText(d, keys::selectedWordCountPreset)) {
        if (*preset == "3-7") {
            completion.selectedWordCountPreset = SuggestionWordCountPreset::fourToSeven;
        } else if (auto parsed = parseSuggestionWordCountPreset(*preset)) {
            completion.selectedWordCountPreset = *parsed;
        }
    }
    completion.isUsingCustomWordCountRange = readFlag(d, keys::usingCustomWordCountRange, false);
    const auto range = settings_rules::customWordCountRange(readInteger(d, keys::customWordCountLowWords).value_or(5),
                                                            readInteger(d, keys::customWordCountHighWords).value_or(15));
    completion.customWordCountLowWords = range.lowWords;
    completion.customWordCountHighWords = range.highWords;

    context.isClipboardContextEnabled = readFlag(d, keys::clipboardContextEnabled, false);
    context.isSurfaceContextEnabled = readFlag(d, keys::surfaceContextEnabled, true);
    context.isFastModeEnabled = readFlag(d, keys::fastModeEnabled, false);
    correction.suppressCompletionsOnTypo = readFlag(d, keys::suppressCompletionsOnTypo, true);
    correction.offerTypoCorrections = readFlag(d, keys::offerTypoCorrections, true);
    if (d.object(keys::enabledSpellingDictionaryCodes)) {
        correction.enabledSpellingDictionaryCodes =
            normalizedSpellingDictionaryCodes(readTextList(d, keys::enabledSpellingDictionaryCodes));
    } else {
        correction.enabledSpellingDictionaryCodes = {"en"};
    }
    correction.automaticallyFixTypos = readFlag(d, keys::automaticallyFixTypos, false);
    general.isPerformanceTrackingEnabled = readFlag(d, keys::performanceTrackingEnabled, false);
    general.isLowPowerModeAutoDisableEnabled = readFlag(d, keys::lowPowerModeAutoDisableEnabled, true);
    presentation.isMenuBarIconVisible = readFlag(d, keys::menuBarIconVisible, true);
    presentation.isMenuBarWordCountVisible = readFlag(d, keys::menuBarWordCountVisible, true);
    presentation.mirrorPreference = readEnum(d, keys::mirrorPreference, MirrorPreference::automatic,
                                             &parseMirrorPreference);

    if (d.object(keys::userName)) {
        context.userName = readText(d, keys::userName).value_or("");
    } else {
        context.userName = configuration.defaultUserName.value_or("");
    }
    context.customRules = d.object(keys::customRules) ? settings_rules::customRules(readTextList(d, keys::customRules))
                                                      : std::vector<std::string>{};
    context.extendedContext = settings_rules::extendedContext(readText(d, keys::extendedContext).value_or(""));
    if (d.object(keys::responseLanguages)) {
        context.responseLanguages = settings_rules::responseLanguages(readTextList(d, keys::responseLanguages));
    } else if (auto legacy = readText(d, keys::responseLanguage)) {
        context.responseLanguages = LanguageOption::legacyResponseLanguages(*legacy);
    } else {
        context.responseLanguages = {"English"};
    }

    completion.debounceMilliseconds = readMilliseconds(d, keys::debounceMilliseconds, configuration.debounceMilliseconds);
    completion.focusPollIntervalMilliseconds =
        readMilliseconds(d, keys::focusPollIntervalMilliseconds, configuration.focusPollIntervalMilliseconds);
    completion.isMultiLineEnabled = readFlag(d, keys::multiLineEnabled, false);
    completion.suggestWithinWords = readFlag(d, keys::suggestWithinWords, true);
    completion.showFollowingWords = readFlag(d, keys::showFollowingWords, true);
    inlineFeatures.isEmojiPickerEnabled = readFlag(d, keys::emojiPickerEnabled, true);
    inlineFeatures.isMacroExpansionEnabled = readFlag(d, keys::macroExpansionEnabled, true);
    inlineFeatures.preferredEmojiSkinTone =
        readEnum(d, keys::preferredEmojiSkinTone, EmojiSkinTone::neutral, &parseEmojiSkinTone);
    inlineFeatures.preferredEmojiGender = readEnum(d, keys::preferredEmojiGender, EmojiGender::neutral, &parseEmojiGender);
    completion.autoAcceptTrailingPunctuation = readFlag(d, keys::autoAcceptTrailingPunctuation, true);
    completion.addSpaceAfterAccept = readFlag(d, keys::addSpaceAfterAccept, false);
    completion.predictAheadWhileTyping = readFlag(d, keys::predictAheadWhileTyping, true);
    completion.streamSuggestionsWhileGenerating = readFlag(d, keys::streamSuggestionsWhileGenerating, false);
    presentation.fadeInSuggestions = readFlag(d, keys::fadeInSuggestions, true);

    // Rule E: the earlier default of 0.05 becomes 0.1 once.
    const bool fadeStored = d.object(keys::fadeInDurationSeconds).has_value();
    double fade = settings_rules::fadeInDurationSeconds(readNumber(d, keys::fadeInDurationSeconds, 0.1));
    const auto revision = readInteger(d, keys::fadeInDurationDefaultRevision);
    if (!(revision && *revision > 0)) {
        if (!fadeStored || fade == 0.05) fade = 0.1;
    }
    presentation.fadeInDurationSeconds = fade;

    shortcuts.acceptance.keyCode = static_cast<std::uint16_t>(readIntegerInRange(d, keys::acceptanceKeyCode, 48, 0, kMaxKeyCode));
    shortcuts.acceptance.modifiers.rawValue =
        static_cast<std::uint32_t>(readIntegerInRange(d, keys::acceptanceKeyModifiers, 0, 0, kMaxModifiers));
    shortcuts.acceptance.label = readText(d, keys::acceptanceKeyLabel).value_or("Tab");

    SuggestionShortcutBindingSettings full;
    full.keyCode = static_cast<std::uint16_t>(readIntegerInRange(d, keys::fullAcceptanceKeyCode, 50, 0, kMaxKeyCode));
    full.modifiers.rawValue =
        static_cast<std::uint32_t>(readIntegerInRange(d, keys::fullAcceptanceKeyModifiers, 0, 0, kMaxModifiers));
    full.label = readText(d, keys::fullAcceptanceKeyLabel).value_or("`");
    if (doubleTap) {
        shortcuts.fullAcceptance = FullAcceptanceShortcut::doubleTapOfAcceptWord();  // rule F
    } else if (full.keyCode == kUnassignedKeyCode) {
        shortcuts.fullAcceptance = FullAcceptanceShortcut::unbound();
    } else {
        shortcuts.fullAcceptance = FullAcceptanceShortcut::key(std::move(full));
    }

    shortcuts.globalToggle.keyCode =
        static_cast<std::uint16_t>(readIntegerInRange(d, keys::globalToggleKeyCode, kMaxKeyCode, 0, kMaxKeyCode));
    shortcuts.globalToggle.modifiers.rawValue =
        static_cast<std::uint32_t>(readIntegerInRange(d, keys::globalToggleKeyModifiers, 0, 0, kMaxModifiers));
    shortcuts.globalToggle.label = readText(d, keys::globalToggleKeyLabel).value_or("None");

    completion.acceptanceGranularity = readText(d, keys::acceptanceGranularity) == std::optional<std::string>("phrase")
                                           ? AcceptanceGranularity::phrase
                                           : AcceptanceGranularity::word;
    engine.isPowerBasedModelSwitchingEnabled = readFlag(d, keys::powerBasedModelSwitchingEnabled, false);
    engine.isAppleLanguageFallbackEnabled = readFlag(d, keys::appleLanguageFallbackEnabled, true);
    engine.keepsFallbackModelLoaded = readFlag(d, keys::keepFallbackModelLoaded, false);
    engine.batteryEngine = readEnum(d, keys::batteryEngine, SuggestionEngineKind::llamaOpenSource,
                                    &parseSuggestionEngineKind);
    engine.batteryModelFilename = readText(d, keys::batteryModelFilename).value_or("");
    engine.batteryEndpointModelName = readText(d, keys::batteryEndpointModelName).value_or("");
    engine.pluggedInEngine = readEnum(d, keys::pluggedInEngine, SuggestionEngineKind::llamaOpenSource,
                                      &parseSuggestionEngineKind);
    engine.pluggedInModelFilename = readText(d, keys::pluggedInModelFilename).value_or("");
    engine.pluggedInEndpointModelName = readText(d, keys::pluggedInEndpointModelName).value_or("");
    presentation.isGhostTextBold = d.boolValue(keys::ghostTextBold);
    presentation.isGhostTextItalic = d.boolValue(keys::ghostTextItalic);
    presentation.matchesHostTextSize = d.boolValue(keys::matchesHostTextSize);
    presentation.showDevelopmentDebugOverlays = d.boolValue(keys::showDevelopmentDebugOverlays);

    // Phase 3: write every value back, in the fixed order.
    writeBool(keys::globallyEnabled, general.isGloballyEnabled);
    savePauseState(general.pauseState);
    saveDisabledAppRules(general.disabledAppRules);
    writeBool(keys::suggestInIntegratedTerminals, general.suggestInIntegratedTerminals);
    saveShowIndicator(presentation.showIndicator);
    writeBool(keys::showAcceptanceHint, presentation.showAcceptanceHint);
    writeBool(keys::showDevelopmentDebugOverlays, presentation.showDevelopmentDebugOverlays);
    saveCustomSuggestionTextColorHex(presentation.customSuggestionTextColorHex);
    writeDouble(keys::ghostTextOpacity, presentation.ghostTextOpacity);
    writeDouble(keys::ghostTextSizeMultiplier, presentation.ghostTextSizeMultiplier);
    writeDouble(keys::ghostFontSizeFloor, presentation.ghostFontSizeFloor);
    writeDouble(keys::ghostFontSizeCeiling, presentation.ghostFontSizeCeiling);
    writeString(keys::selectedEngine, std::string(rawValue(engine.selectedEngine)));
    writeString(keys::openAICompatibleBaseURL, engine.openAICompatibleBaseURL);
    writeString(keys::openAICompatibleModelName, engine.openAICompatibleModelName);
    writeString(keys::openAICompatibleAPIMode, std::string(rawValue(engine.openAICompatibleAPIMode)));
    saveSelectedWordCountPreset(completion.selectedWordCountPreset);
    writeBool(keys::usingCustomWordCountRange, completion.isUsingCustomWordCountRange);
    saveCustomWordCountRange(completion.customWordCountLowWords, completion.customWordCountHighWords);
    writeBool(keys::clipboardContextEnabled, context.isClipboardContextEnabled);
    writeBool(keys::surfaceContextEnabled, context.isSurfaceContextEnabled);
    writeBool(keys::fastModeEnabled, context.isFastModeEnabled);
    writeBool(keys::suppressCompletionsOnTypo, correction.suppressCompletionsOnTypo);
    writeBool(keys::offerTypoCorrections, correction.offerTypoCorrections);
    writeStringList(keys::enabledSpellingDictionaryCodes,
                    normalizedSpellingDictionaryCodes(correction.enabledSpellingDictionaryCodes));
    writeBool(keys::automaticallyFixTypos, correction.automaticallyFixTypos);
    writeBool(keys::performanceTrackingEnabled, general.isPerformanceTrackingEnabled);
    writeBool(keys::lowPowerModeAutoDisableEnabled, general.isLowPowerModeAutoDisableEnabled);
    writeBool(keys::menuBarIconVisible, presentation.isMenuBarIconVisible);
    writeBool(keys::menuBarWordCountVisible, presentation.isMenuBarWordCountVisible);
    saveMirrorPreference(presentation.mirrorPreference);
    writeString(keys::userName, context.userName);
    writeStringList(keys::customRules, context.customRules);
    saveExtendedContext(context.extendedContext);
    writeStringList(keys::responseLanguages, context.responseLanguages);
    writeInteger(keys::debounceMilliseconds, completion.debounceMilliseconds);
    writeInteger(keys::focusPollIntervalMilliseconds, completion.focusPollIntervalMilliseconds);
    writeBool(keys::multiLineEnabled, completion.isMultiLineEnabled);
    writeBool(keys::suggestWithinWords, completion.suggestWithinWords);
    writeBool(keys::showFollowingWords, completion.showFollowingWords);
    writeBool(keys::emojiPickerEnabled, inlineFeatures.isEmojiPickerEnabled);
    writeBool(keys::macroExpansionEnabled, inlineFeatures.isMacroExpansionEnabled);
    savePreferredEmojiSkinTone(inlineFeatures.preferredEmojiSkinTone);
    savePreferredEmojiGender(inlineFeatures.preferredEmojiGender);
    writeBool(keys::autoAcceptTrailingPunctuation, completion.autoAcceptTrailingPunctuation);
    writeBool(keys::addSpaceAfterAccept, completion.addSpaceAfterAccept);
    writeBool(keys::streamSuggestionsWhileGenerating, completion.streamSuggestionsWhileGenerating);
    writeBool(keys::predictAheadWhileTyping, completion.predictAheadWhileTyping);
    writeBool(keys::fadeInSuggestions, presentation.fadeInSuggestions);
    writeBool(keys::ghostTextBold, presentation.isGhostTextBold);
    writeBool(keys::ghostTextItalic, presentation.isGhostTextItalic);
    saveFadeInDuration(presentation.fadeInDurationSeconds);
    writeBool(keys::matchesHostTextSize, presentation.matchesHostTextSize);
    saveAcceptanceBinding(shortcuts.acceptance);
    saveFullAcceptanceShortcut(shortcuts.fullAcceptance);
    saveGlobalToggleBinding(shortcuts.globalToggle);
    savePerAppShortcutOverrides(shortcuts.perAppOverrides);
    writeBool(keys::tabLeavesSingleLineFields, shortcuts.tabLeavesSingleLineFields);
    saveAcceptanceGranularity(completion.acceptanceGranularity);
    writeBool(keys::powerBasedModelSwitchingEnabled, engine.isPowerBasedModelSwitchingEnabled);
    writeBool(keys::appleLanguageFallbackEnabled, engine.isAppleLanguageFallbackEnabled);
    writeBool(keys::keepFallbackModelLoaded, engine.keepsFallbackModelLoaded);
    saveBatteryEngine(engine.batteryEngine);
    writeString(keys::batteryModelFilename, engine.batteryModelFilename);
    writeString(keys::batteryEndpointModelName, engine.batteryEndpointModelName);
    savePluggedInEngine(engine.pluggedInEngine);
    writeString(keys::pluggedInModelFilename, engine.pluggedInModelFilename);
    writeString(keys::pluggedInEndpointModelName, engine.pluggedInEndpointModelName);
    remove(keys::customIndicatorImageData);
    return data;
}

// ---- Writing ---------------------------------------------------------------

namespace {

platform::DefaultsData bytesOf(const nlohmann::json& json) {
    const std::string text = json.dump();
    return platform::DefaultsData(text.begin(), text.end());
}

}  // namespace

void SuggestionSettingsStore::writeBool(std::string_view key, bool value) const { userDefaults_->setBool(key, value); }
void SuggestionSettingsStore::writeInteger(std::string_view key, std::int64_t value) const {
    userDefaults_->setInteger(key, value);
}
void SuggestionSettingsStore::writeDouble(std::string_view key, double value) const {
    userDefaults_->setDouble(key, value);
}
void SuggestionSettingsStore::writeString(std::string_view key, const std::string& value) const {
    userDefaults_->setString(key, value);
}
void SuggestionSettingsStore::writeStringList(std::string_view key, const std::vector<std::string>& values) const {
    userDefaults_->set(key, platform::DefaultsValue(values));
}
void SuggestionSettingsStore::remove(std::string_view key) const { userDefaults_->remove(key); }

void SuggestionSettingsStore::saveAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) const {
    writeInteger(keys::acceptanceKeyCode, binding.keyCode);
    writeInteger(keys::acceptanceKeyModifiers, binding.modifiers.rawValue);
    writeString(keys::acceptanceKeyLabel, binding.label);
}

void SuggestionSettingsStore::saveFullAcceptanceShortcut(const FullAcceptanceShortcut& shortcut) const {
    const SuggestionShortcutBindingSettings binding = shortcut.effectiveBinding();
    writeInteger(keys::fullAcceptanceKeyCode, binding.keyCode);
    writeInteger(keys::fullAcceptanceKeyModifiers, binding.modifiers.rawValue);
    writeString(keys::fullAcceptanceKeyLabel, binding.label);
    writeBool(keys::doubleTapAcceptsEntireSuggestion, shortcut.isDoubleTapOfAcceptWord());
}

void SuggestionSettingsStore::saveGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding) const {
    writeInteger(keys::globalToggleKeyCode, binding.keyCode);
    writeInteger(keys::globalToggleKeyModifiers, binding.modifiers.rawValue);
    writeString(keys::globalToggleKeyLabel, binding.label);
}

void SuggestionSettingsStore::saveFadeInDuration(double seconds) const {
    writeDouble(keys::fadeInDurationSeconds, seconds);
    const auto revision = readInteger(*userDefaults_, keys::fadeInDurationDefaultRevision);
    if (!(revision && *revision > 0)) writeInteger(keys::fadeInDurationDefaultRevision, 1);
}

void SuggestionSettingsStore::savePauseState(const std::optional<SuggestionPauseState>& pause) const {
    if (!pause) {
        remove(keys::suggestionPauseState);
        return;
    }
    userDefaults_->setData(keys::suggestionPauseState, bytesOf(pause->toJSON()));
}

void SuggestionSettingsStore::saveDisabledAppRules(const std::vector<DisabledApplicationRule>& rules) const {
    if (rules.empty()) {
        remove(keys::disabledAppRules);
        return;
    }
    userDefaults_->setData(keys::disabledAppRules, bytesOf(encodeDisabledAppRules(rules)));
}

void SuggestionSettingsStore::savePerAppShortcutOverrides(const std::vector<PerAppShortcutOverride>& overrides) const {
    if (overrides.empty()) {
        remove(keys::perAppShortcutOverrides);
        return;
    }
    userDefaults_->setData(keys::perAppShortcutOverrides, bytesOf(encodePerAppShortcutOverrides(overrides)));
}

void SuggestionSettingsStore::saveShowIndicator(bool show) const {
    writeString(keys::selectedIndicatorMode, show ? "fieldEdgeIcon" : "hidden");
    writeBool(keys::showCaretIndicator, show);
}

void SuggestionSettingsStore::saveCustomSuggestionTextColorHex(const std::optional<std::string>& color) const {
    if (!color) {
        remove(keys::customSuggestionTextColorHex);
        return;
    }
    writeString(keys::customSuggestionTextColorHex, *color);
}

void SuggestionSettingsStore::saveExtendedContext(const std::string& text) const {
    if (text.empty()) {
        remove(keys::extendedContext);
        return;
    }
    writeString(keys::extendedContext, text);
}

void SuggestionSettingsStore::saveCustomWordCountRange(std::int64_t low, std::int64_t high) const {
    const auto range = settings_rules::customWordCountRange(low, high);
    writeInteger(keys::customWordCountLowWords, range.lowWords);
    writeInteger(keys::customWordCountHighWords, range.highWords);
}

void SuggestionSettingsStore::saveSelectedWordCountPreset(SuggestionWordCountPreset preset) const {
    writeString(keys::selectedWordCountPreset, std::string(rawValue(preset)));
}
void SuggestionSettingsStore::saveMirrorPreference(MirrorPreference preference) const {
    writeString(keys::mirrorPreference, std::string(rawValue(preference)));
}
void SuggestionSettingsStore::savePreferredEmojiSkinTone(EmojiSkinTone tone) const {
    writeString(keys::preferredEmojiSkinTone, std::string(rawValue(tone)));
}
void SuggestionSettingsStore::savePreferredEmojiGender(EmojiGender gender) const {
    writeString(keys::preferredEmojiGender, std::string(rawValue(gender)));
}
void SuggestionSettingsStore::saveAcceptanceGranularity(AcceptanceGranularity granularity) const {
    writeString(keys::acceptanceGranularity, std::string(rawValue(granularity)));
}
void SuggestionSettingsStore::saveBatteryEngine(SuggestionEngineKind engine) const {
    writeString(keys::batteryEngine, std::string(rawValue(engine)));
}
void SuggestionSettingsStore::savePluggedInEngine(SuggestionEngineKind engine) const {
    writeString(keys::pluggedInEngine, std::string(rawValue(engine)));
}

}  // namespace dravel
