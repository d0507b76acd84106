#include "Dravel/settings/SuggestionSettingsStore.h"

#include "SettingsTestSupport.h"

#include "Dravel/settings/LanguageOption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace dravel;
using namespace dravel::testing;
namespace keys = dravel::settings_keys;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// 2026-01-01T00:00:00Z, the manual clock's start.
const platform::WallTime kNow = platform::WallTime(std::chrono::seconds(1767225600));

using Field = std::function<Json(const SuggestionSettingsData&)>;

// One stored state of one key: what is stored before the load, what the
// loaded field holds, and what the key holds afterwards (absent: removed).
struct Row {
    std::string key;
    std::string kind;
    std::optional<Json> stored;
    Field field;
    Json expectedField;
    std::optional<Json> expectedWritten;
    std::map<std::string, Json> alsoStored = {};
};

const std::optional<Json> kMissing = std::nullopt;
const Json kWrongKind = Json::array({Json::object({{"a", 1}})});
const Json kUndecodable = dataValue("{not json");

// A flag: only a stored boolean counts.
void addFlagRows(std::vector<Row>& rows, std::string_view key, bool fallback, Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, fallback, fallback});
    rows.push_back({k, "bool", Json(!fallback), field, !fallback, !fallback});
    rows.push_back({k, "int", Json(!fallback ? 1 : 0), field, fallback, fallback});
    rows.push_back({k, "double", Json(!fallback ? 1.0 : 0.0), field, fallback, fallback});
    rows.push_back({k, "string", Json(!fallback ? "YES" : "NO"), field, fallback, fallback});
    rows.push_back({k, "wrong kind", kWrongKind, field, fallback, fallback});
    rows.push_back({k, "undecodable data", kUndecodable, field, fallback, fallback});
}

// A plain flag: the defaults store's own boolean reading (false when absent).
void addPlainFlagRows(std::vector<Row>& rows, std::string_view key, Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, false, false});
    rows.push_back({k, "bool", Json(true), field, true, true});
    rows.push_back({k, "int", Json(1), field, true, true});
    rows.push_back({k, "int zero", Json(0), field, false, false});
    rows.push_back({k, "string", Json("YES"), field, true, true});
    rows.push_back({k, "wrong kind", kWrongKind, field, false, false});
}

// A text enumeration: any text that names no case, and any other kind, give
// the default.
void addEnumRows(std::vector<Row>& rows, std::string_view key, const std::string& fallback, const std::string& other,
                 Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, fallback, fallback});
    rows.push_back({k, "string", Json(other), field, other, other});
    rows.push_back({k, "unknown string", Json("nonsense"), field, fallback, fallback});
    rows.push_back({k, "bool", Json(true), field, fallback, fallback});
    rows.push_back({k, "int", Json(1), field, fallback, fallback});
    rows.push_back({k, "wrong kind", kWrongKind, field, fallback, fallback});
}

// A text kept as stored.
void addTextRows(std::vector<Row>& rows, std::string_view key, const std::string& fallback, Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, fallback, fallback});
    rows.push_back({k, "string", Json("  value "), field, "  value ", "  value "});
    rows.push_back({k, "bool", Json(true), field, fallback, fallback});
    rows.push_back({k, "int", Json(5), field, fallback, fallback});
    rows.push_back({k, "wrong kind", kWrongKind, field, fallback, fallback});
}

// A number clamped to [low, high], non-finite giving the default.
void addNumberRows(std::vector<Row>& rows, std::string_view key, double fallback, double low, double high,
                   Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, fallback, fallback});
    rows.push_back({k, "double in range", Json((low + high) / 2), field, (low + high) / 2, (low + high) / 2});
    rows.push_back({k, "double below", Json(low - 100), field, low, low});
    rows.push_back({k, "int above", Json(static_cast<int>(high) + 100), field, high, high});
    rows.push_back({k, "NaN", Json(kNaN), field, fallback, fallback});
    rows.push_back({k, "infinity", Json(kInfinity), field, fallback, fallback});
    rows.push_back({k, "bool", Json(true), field, std::clamp(1.0, low, high), std::clamp(1.0, low, high)});
    rows.push_back({k, "unreadable string", Json("abc"), field, std::clamp(0.0, low, high), std::clamp(0.0, low, high)});
    rows.push_back({k, "wrong kind", kWrongKind, field, std::clamp(0.0, low, high), std::clamp(0.0, low, high)});
}

// A key code or modifier mask (rule G).
void addIntegerRows(std::vector<Row>& rows, std::string_view key, std::int64_t fallback, std::int64_t inRange,
                    std::int64_t outOfRange, Field field) {
    const std::string k(key);
    rows.push_back({k, "missing", kMissing, field, fallback, fallback});
    rows.push_back({k, "int", Json(inRange), field, inRange, inRange});
    rows.push_back({k, "whole double", Json(static_cast<double>(inRange)), field, inRange, inRange});
    rows.push_back({k, "fraction", Json(12.5), field, fallback, fallback});
    rows.push_back({k, "out of range", Json(outOfRange), field, fallback, fallback});
    rows.push_back({k, "negative", Json(-1), field, fallback, fallback});
    rows.push_back({k, "bool", Json(true), field, fallback, fallback});
    rows.push_back({k, "string", Json(std::to_string(inRange)), field, fallback, fallback});
    rows.push_back({k, "wrong kind", kWrongKind, field, fallback, fallback});
}

std::vector<Row> allRows() {
    std::vector<Row> rows;
    using D = SuggestionSettingsData;

    addFlagRows(rows, keys::globallyEnabled, true, [](const D& d) { return Json(d.general.isGloballyEnabled); });

    // Pause (data, rule A).
    {
        const std::string k(keys::suggestionPauseState);
        Field f = [](const D& d) { return d.general.pauseState ? d.general.pauseState->toJSON() : Json(); };
        const Json later = SuggestionPauseState::until(kNow + std::chrono::hours(1)).toJSON();
        const Json ended = SuggestionPauseState::until(kNow - std::chrono::seconds(1)).toJSON();
        rows.push_back({k, "missing", kMissing, f, Json(), kMissing});
        rows.push_back({k, "data indefinitely", dataValue(R"({"indefinitely":{}})"), f, Json::parse(R"({"indefinitely":{}})"),
                        Json::parse(R"({"indefinitely":{}})")});
        rows.push_back({k, "data running", dataValue(later.dump()), f, later, later});
        rows.push_back({k, "data ended", dataValue(ended.dump()), f, Json(), kMissing});
        rows.push_back({k, "undecodable data", kUndecodable, f, Json(), kMissing});
        rows.push_back({k, "two cases", dataValue(R"({"until":{"_0":1},"indefinitely":{}})"), f, Json(), kMissing});
        rows.push_back({k, "string", Json(R"({"indefinitely":{}})"), f, Json(), kMissing});
        rows.push_back({k, "bool", Json(true), f, Json(), kMissing});
    }
    // Disabled applications and per-application shortcuts (data, rule B).
    {
        const std::string k(keys::disabledAppRules);
        Field f = [](const D& d) { return encodeDisabledAppRules(d.general.disabledAppRules); };
        const Json stored = Json::parse(
            R"([{"bundleIdentifier":"  com.a  ","displayName":""},{"bundleIdentifier":"com.b","displayName":"Beta"},)"
            R"({"bundleIdentifier":"","displayName":"Empty"},{"bundleIdentifier":"com.a","displayName":"alpha"}])");
        const Json repaired = Json::parse(
            R"([{"bundleIdentifier":"com.a","displayName":"alpha"},{"bundleIdentifier":"com.b","displayName":"Beta"}])");
        rows.push_back({k, "missing", kMissing, f, Json::array(), kMissing});
        rows.push_back({k, "data to repair", dataValue(stored.dump()), f, repaired, repaired});
        rows.push_back({k, "element without name", dataValue(R"([{"bundleIdentifier":"com.a"}])"), f, Json::array(), kMissing});
        rows.push_back({k, "undecodable data", kUndecodable, f, Json::array(), kMissing});
        rows.push_back({k, "wrong kind", kWrongKind, f, Json::array(), kMissing});
    }
    {
        const std::string k(keys::perAppShortcutOverrides);
        Field f = [](const D& d) { return encodePerAppShortcutOverrides(d.shortcuts.perAppOverrides); };
        const Json stored = Json::parse(
            R"([{"bundleIdentifier":" com.apple.mail ","displayName":" Mail ","acceptance":null,)"
            R"("fullAcceptance":{"keyCode":12,"modifiers":3,"label":"Q"}}])");
        const Json repaired = Json::parse(
            R"([{"bundleIdentifier":"com.apple.mail","displayName":"Mail","fullAcceptance":{"keyCode":12,"modifiers":3,"label":"Q"}}])");
        rows.push_back({k, "missing", kMissing, f, Json::array(), kMissing});
        rows.push_back({k, "data to repair", dataValue(stored.dump()), f, repaired, repaired});
        rows.push_back({k, "binding out of range",
                        dataValue(R"([{"bundleIdentifier":"a","displayName":"A","acceptance":{"keyCode":70000,"modifiers":0,"label":"X"}}])"),
                        f, Json::array(), kMissing});
        rows.push_back({k, "undecodable data", kUndecodable, f, Json::array(), kMissing});
        rows.push_back({k, "int", Json(3), f, Json::array(), kMissing});
    }
    addFlagRows(rows, keys::tabLeavesSingleLineFields, false,
                [](const D& d) { return Json(d.shortcuts.tabLeavesSingleLineFields); });
    // Indicator: the mode text wins; the flag is read only without it.
    {
        Field f = [](const D& d) { return Json(d.presentation.showIndicator); };
        const std::string mode(keys::selectedIndicatorMode), flag(keys::showCaretIndicator);
        rows.push_back({mode, "missing", kMissing, f, true, "fieldEdgeIcon"});
        rows.push_back({mode, "hidden", Json("hidden"), f, false, "hidden"});
        rows.push_back({mode, "other text", Json("sparkles"), f, true, "fieldEdgeIcon"});
        rows.push_back({mode, "bool", Json(false), f, true, "fieldEdgeIcon"});
        rows.push_back({flag, "flag false without mode", Json(false), f, false, false});
        rows.push_back({flag, "flag string", Json("NO"), f, true, true});
        rows.push_back({flag, "flag ignored under a mode", Json(false), f, true, true, {{std::string(mode), "fieldEdgeIcon"}}});
    }
    addFlagRows(rows, keys::showAcceptanceHint, true, [](const D& d) { return Json(d.presentation.showAcceptanceHint); });
    addFlagRows(rows, keys::suggestInIntegratedTerminals, false,
                [](const D& d) { return Json(d.general.suggestInIntegratedTerminals); });
    // Colour (rule C).
    {
        const std::string k(keys::customSuggestionTextColorHex);
        Field f = [](const D& d) {
            return d.presentation.customSuggestionTextColorHex ? Json(*d.presentation.customSuggestionTextColorHex) : Json();
        };
        rows.push_back({k, "missing", kMissing, f, Json(), kMissing});
        rows.push_back({k, "string", Json(" #a1b2c3 "), f, "A1B2C3", "A1B2C3"});
        rows.push_back({k, "short", Json("fff"), f, Json(), kMissing});
        rows.push_back({k, "not hex", Json("#GG0000"), f, Json(), kMissing});
        rows.push_back({k, "too long", Json("A1B2C3D4"), f, Json(), kMissing});
        rows.push_back({k, "inner blanks", Json("ff 88 00"), f, Json(), kMissing});
        rows.push_back({k, "int", Json(123456), f, Json(), kMissing});
        rows.push_back({k, "wrong kind", kWrongKind, f, Json(), kMissing});
    }
    addNumberRows(rows, keys::ghostTextOpacity, 1.0, 0.3, 1.0, [](const D& d) { return Json(d.presentation.ghostTextOpacity); });
    addNumberRows(rows, keys::ghostTextSizeMultiplier, 1.0, 0.7, 1.3,
                  [](const D& d) { return Json(d.presentation.ghostTextSizeMultiplier); });
    addNumberRows(rows, keys::ghostFontSizeFloor, 11.0, 9, 24, [](const D& d) { return Json(d.presentation.ghostFontSizeFloor); });
    {
        Field f = [](const D& d) { return Json(d.presentation.ghostFontSizeCeiling); };
        addNumberRows(rows, keys::ghostFontSizeCeiling, 48.0, 16, 96, f);
        const std::string k(keys::ghostFontSizeCeiling), floorKey(keys::ghostFontSizeFloor);
        rows.push_back({k, "below the floor", Json(10), f, 24.0, 24.0, {{floorKey, Json(30)}}});
        rows.push_back({k, "above with floor 12", Json(100), f, 96.0, 96.0, {{floorKey, Json(12)}}});
    }
    addEnumRows(rows, keys::selectedEngine, "llamaOpenSource", "openAICompatible",
                [](const D& d) { return Json(std::string(rawValue(d.engine.selectedEngine))); });
    addTextRows(rows, keys::openAICompatibleBaseURL, "http://127.0.0.1:11434/v1",
                [](const D& d) { return Json(d.engine.openAICompatibleBaseURL); });
    {
        const std::string k(keys::openAICompatibleModelName);
        Field f = [](const D& d) { return Json(d.engine.openAICompatibleModelName); };
        rows.push_back({k, "missing", kMissing, f, "", ""});
        rows.push_back({k, "string", Json("  llama3 \n"), f, "llama3", "llama3"});
        rows.push_back({k, "int", Json(3), f, "", ""});
    }
    {
        const std::string k(keys::openAICompatibleAPIMode);
        Field f = [](const D& d) { return Json(std::string(rawValue(d.engine.openAICompatibleAPIMode))); };
        rows.push_back({k, "missing", kMissing, f, "chatCompletions", "chatCompletions"});
        rows.push_back({k, "completions", Json("completions"), f, "completions", "completions"});
        rows.push_back({k, "other text", Json("chat"), f, "chatCompletions", "chatCompletions"});
        rows.push_back({k, "bool", Json(true), f, "chatCompletions", "chatCompletions"});
    }
    {
        const std::string k(keys::selectedWordCountPreset);
        Field f = [](const D& d) { return Json(std::string(rawValue(d.completion.selectedWordCountPreset))); };
        rows.push_back({k, "missing", kMissing, f, "4-7", "4-7"});
        rows.push_back({k, "string", Json("12-20"), f, "12-20", "12-20"});
        rows.push_back({k, "earlier text", Json("3-7"), f, "4-7", "4-7"});
        rows.push_back({k, "unknown", Json("9-99"), f, "4-7", "4-7"});
        rows.push_back({k, "int", Json(4), f, "4-7", "4-7"});
    }
    addFlagRows(rows, keys::usingCustomWordCountRange, false,
                [](const D& d) { return Json(d.completion.isUsingCustomWordCountRange); });
    {
        Field low = [](const D& d) { return Json(d.completion.customWordCountLowWords); };
        Field high = [](const D& d) { return Json(d.completion.customWordCountHighWords); };
        const std::string lk(keys::customWordCountLowWords), hk(keys::customWordCountHighWords);
        rows.push_back({lk, "missing", kMissing, low, 5, 5});
        rows.push_back({lk, "zero", Json(0), low, 1, 1, {{hk, Json(0)}}});
        rows.push_back({hk, "zero", Json(0), high, 1, 1, {{lk, Json(0)}}});
        rows.push_back({lk, "above", Json(60), low, 50, 50, {{hk, Json(70)}}});
        rows.push_back({hk, "above", Json(70), high, 50, 50, {{lk, Json(60)}}});
        rows.push_back({hk, "below low", Json(10), high, 30, 30, {{lk, Json(30)}}});
        rows.push_back({lk, "string", Json("7"), low, 5, 5});
        rows.push_back({hk, "double", Json(9.5), high, 15, 15});
        rows.push_back({hk, "missing", kMissing, high, 15, 15});
    }
    addFlagRows(rows, keys::clipboardContextEnabled, false,
                [](const D& d) { return Json(d.context.isClipboardContextEnabled); });
    addFlagRows(rows, keys::surfaceContextEnabled, true, [](const D& d) { return Json(d.context.isSurfaceContextEnabled); });
    addFlagRows(rows, keys::fastModeEnabled, false, [](const D& d) { return Json(d.context.isFastModeEnabled); });
    addFlagRows(rows, keys::suppressCompletionsOnTypo, true,
                [](const D& d) { return Json(d.correction.suppressCompletionsOnTypo); });
    addFlagRows(rows, keys::offerTypoCorrections, true, [](const D& d) { return Json(d.correction.offerTypoCorrections); });
    {
        const std::string k(keys::enabledSpellingDictionaryCodes);
        Field f = [](const D& d) { return Json(d.correction.enabledSpellingDictionaryCodes); };
        rows.push_back({k, "missing", kMissing, f, Json::array({"en"}), Json::array({"en"})});
        rows.push_back({k, "list", Json::array({" DE ", "xx", "en", "de"}), f, Json::array({"en", "de"}), Json::array({"en", "de"})});
        rows.push_back({k, "empty list", Json::array(), f, Json::array(), Json::array()});
        rows.push_back({k, "string", Json("en"), f, Json::array(), Json::array()});
        rows.push_back({k, "mixed list", Json::array({"en", 3}), f, Json::array(), Json::array()});
    }
    addFlagRows(rows, keys::automaticallyFixTypos, false, [](const D& d) { return Json(d.correction.automaticallyFixTypos); });
    addFlagRows(rows, keys::performanceTrackingEnabled, false,
                [](const D& d) { return Json(d.general.isPerformanceTrackingEnabled); });
    addFlagRows(rows, keys::lowPowerModeAutoDisableEnabled, true,
                [](const D& d) { return Json(d.general.isLowPowerModeAutoDisableEnabled); });
    addFlagRows(rows, keys::menuBarIconVisible, true, [](const D& d) { return Json(d.presentation.isMenuBarIconVisible); });
    addFlagRows(rows, keys::menuBarWordCountVisible, true,
                [](const D& d) { return Json(d.presentation.isMenuBarWordCountVisible); });
    addEnumRows(rows, keys::mirrorPreference, "auto", "alwaysMirror",
                [](const D& d) { return Json(std::string(rawValue(d.presentation.mirrorPreference))); });
    {
        const std::string k(keys::userName);
        Field f = [](const D& d) { return Json(d.context.userName); };
        rows.push_back({k, "missing", kMissing, f, "", ""});
        rows.push_back({k, "string", Json(" Ada "), f, " Ada ", " Ada "});
        rows.push_back({k, "int", Json(1), f, "", ""});
    }
    {
        const std::string k(keys::customRules);
        Field f = [](const D& d) { return Json(d.context.customRules); };
        rows.push_back({k, "missing", kMissing, f, Json::array(), Json::array()});
        rows.push_back({k, "list", Json::array({" Be brief ", "be brief", "", std::string(70, 'r')}), f,
                        Json::array({"Be brief", std::string(60, 'r')}), Json::array({"Be brief", std::string(60, 'r')})});
        rows.push_back({k, "string", Json("Be brief"), f, Json::array(), Json::array()});
    }
    {
        const std::string k(keys::extendedContext);
        Field f = [](const D& d) { return Json(d.context.extendedContext); };
        rows.push_back({k, "missing", kMissing, f, "", kMissing});
        rows.push_back({k, "long string", Json(std::string(1500, 'x')), f, std::string(1200, 'x'), std::string(1200, 'x')});
        rows.push_back({k, "empty string", Json(""), f, "", kMissing});
        rows.push_back({k, "int", Json(3), f, "", kMissing});
    }
    {
        const std::string k(keys::responseLanguages), legacy(keys::responseLanguage);
        Field f = [](const D& d) { return Json(d.context.responseLanguages); };
        rows.push_back({k, "missing", kMissing, f, Json::array({"English"}), Json::array({"English"})});
        rows.push_back({k, "empty list", Json::array(), f, Json::array(), Json::array()});
        rows.push_back({k, "list", Json::array({"English", "english", " French "}), f, Json::array({"English", "French"}),
                        Json::array({"English", "French"})});
        rows.push_back({k, "missing with legacy es", kMissing, f, Json::array({"Spanish"}), Json::array({"Spanish"}),
                        {{legacy, Json("es")}}});
        rows.push_back({k, "missing with legacy en", kMissing, f, Json::array(), Json::array(), {{legacy, Json("en")}}});
        rows.push_back({k, "string", Json("English"), f, Json::array(), Json::array()});
        rows.push_back({legacy, "legacy left as stored", Json("zh-Hans"), f, Json::array({"Simplified Chinese"}), Json("zh-Hans")});
        rows.push_back({legacy, "legacy missing stays missing", kMissing, f, Json::array({"English"}), kMissing});
    }
    {
        const std::string k(keys::debounceMilliseconds);
        Field f = [](const D& d) { return Json(d.completion.debounceMilliseconds); };
        rows.push_back({k, "missing", kMissing, f, 20, 20});
        rows.push_back({k, "below", Json(5), f, 10, 10});
        rows.push_back({k, "within", Json(15), f, 15, 15});
        rows.push_back({k, "above configured", Json(1000), f, 20, 20});
        rows.push_back({k, "double", Json(15.5), f, 20, 20});
        rows.push_back({k, "string", Json("15"), f, 20, 20});
    }
    {
        const std::string k(keys::focusPollIntervalMilliseconds);
        Field f = [](const D& d) { return Json(d.completion.focusPollIntervalMilliseconds); };
        rows.push_back({k, "missing", kMissing, f, 50, 50});
        rows.push_back({k, "lower", Json(30), f, 30, 30});
        rows.push_back({k, "higher", Json(400), f, 50, 50});
        rows.push_back({k, "bool", Json(true), f, 50, 50});
    }
    addFlagRows(rows, keys::multiLineEnabled, false, [](const D& d) { return Json(d.completion.isMultiLineEnabled); });
    addFlagRows(rows, keys::suggestWithinWords, true, [](const D& d) { return Json(d.completion.suggestWithinWords); });
    addFlagRows(rows, keys::showFollowingWords, true, [](const D& d) { return Json(d.completion.showFollowingWords); });
    addFlagRows(rows, keys::emojiPickerEnabled, true, [](const D& d) { return Json(d.inlineFeatures.isEmojiPickerEnabled); });
    addFlagRows(rows, keys::macroExpansionEnabled, true,
                [](const D& d) { return Json(d.inlineFeatures.isMacroExpansionEnabled); });
    addEnumRows(rows, keys::preferredEmojiSkinTone, "neutral", "mediumDark",
                [](const D& d) { return Json(std::string(rawValue(d.inlineFeatures.preferredEmojiSkinTone))); });
    addEnumRows(rows, keys::preferredEmojiGender, "neutral", "female",
                [](const D& d) { return Json(std::string(rawValue(d.inlineFeatures.preferredEmojiGender))); });
    addFlagRows(rows, keys::autoAcceptTrailingPunctuation, true,
                [](const D& d) { return Json(d.completion.autoAcceptTrailingPunctuation); });
    addFlagRows(rows, keys::addSpaceAfterAccept, false, [](const D& d) { return Json(d.completion.addSpaceAfterAccept); });
    addFlagRows(rows, keys::predictAheadWhileTyping, true,
                [](const D& d) { return Json(d.completion.predictAheadWhileTyping); });
    addFlagRows(rows, keys::streamSuggestionsWhileGenerating, false,
                [](const D& d) { return Json(d.completion.streamSuggestionsWhileGenerating); });
    addFlagRows(rows, keys::fadeInSuggestions, true, [](const D& d) { return Json(d.presentation.fadeInSuggestions); });
    // Fade-in duration (rule E) and its marker.
    {
        const std::string k(keys::fadeInDurationSeconds), marker(keys::fadeInDurationDefaultRevision);
        Field f = [](const D& d) { return Json(d.presentation.fadeInDurationSeconds); };
        rows.push_back({k, "missing", kMissing, f, 0.1, 0.1});
        rows.push_back({k, "old default", Json(0.05), f, 0.1, 0.1});
        rows.push_back({k, "old default with marker", Json(0.05), f, 0.05, 0.05, {{marker, Json(1)}}});
        rows.push_back({k, "below without marker", Json(0.01), f, 0.1, 0.1});
        rows.push_back({k, "in range", Json(0.2), f, 0.2, 0.2});
        rows.push_back({k, "above", Json(3), f, 0.3, 0.3, {{marker, Json(2)}}});
        rows.push_back({k, "NaN", Json(kNaN), f, 0.1, 0.1, {{marker, Json(1)}}});
        rows.push_back({k, "old default, marker not a number", Json(0.05), f, 0.1, 0.1, {{marker, Json("1")}}});
        rows.push_back({marker, "marker written", kMissing, f, 0.1, 1});
        rows.push_back({marker, "marker kept", Json(3), f, 0.1, 3});
        rows.push_back({marker, "marker zero replaced", Json(0), f, 0.1, 1});
    }
    // Bindings (rules F and G).
    {
        Field acc = [](const D& d) { return bindingJson(d.shortcuts.acceptance); };
        Field full = [](const D& d) { return fullAcceptanceJson(d.shortcuts.fullAcceptance); };
        Field toggle = [](const D& d) { return bindingJson(d.shortcuts.globalToggle); };
        addIntegerRows(rows, keys::acceptanceKeyCode, 48, 12, 70000, [](const D& d) { return Json(d.shortcuts.acceptance.keyCode); });
        addIntegerRows(rows, keys::acceptanceKeyModifiers, 0, 4294967295LL, 4294967296LL,
                       [](const D& d) { return Json(d.shortcuts.acceptance.modifiers.rawValue); });
        addTextRows(rows, keys::acceptanceKeyLabel, "Tab", [](const D& d) { return Json(d.shortcuts.acceptance.label); });
        addIntegerRows(rows, keys::globalToggleKeyCode, 65535, 3, 65536,
                       [](const D& d) { return Json(d.shortcuts.globalToggle.keyCode); });
        addIntegerRows(rows, keys::globalToggleKeyModifiers, 0, 9, -5, [](const D& d) { return Json(d.shortcuts.globalToggle.modifiers.rawValue); });
        addTextRows(rows, keys::globalToggleKeyLabel, "None", [](const D& d) { return Json(d.shortcuts.globalToggle.label); });

        const std::string code(keys::fullAcceptanceKeyCode), mods(keys::fullAcceptanceKeyModifiers),
            label(keys::fullAcceptanceKeyLabel), tap(keys::doubleTapAcceptsEntireSuggestion);
        const Json grave = bindingJson(SuggestionShortcutBindingSettings::graveAccent());
        rows.push_back({code, "missing", kMissing, full, grave, 50});
        rows.push_back({code, "int", Json(12), full, Json{{"keyCode", 12}, {"modifiers", 0}, {"label", "`"}}, 12});
        rows.push_back({code, "unassigned", Json(65535), full, "unbound", 65535, {{label, Json("X")}}});
        rows.push_back({label, "unbound writes None", Json("X"), full, "unbound", "None", {{code, Json(65535)}}});
        rows.push_back({code, "out of range", Json(70000), full, grave, 50});
        rows.push_back({code, "fraction", Json(50.5), full, grave, 50});
        rows.push_back({mods, "out of range", Json(-3), full, grave, 0});
        rows.push_back({code, "double tap wins", Json(12), full, "doubleTap", 65535, {{tap, Json(true)}}});
        rows.push_back({label, "double tap writes None", Json("Q"), full, "doubleTap", "None", {{tap, Json(true)}}});
        rows.push_back({tap, "double tap", Json(true), full, "doubleTap", true});
        rows.push_back({tap, "string", Json("YES"), full, grave, false});
        rows.push_back({tap, "missing", kMissing, full, grave, false});
        (void)acc;
        (void)toggle;
    }
    {
        const std::string k(keys::acceptanceGranularity);
        Field f = [](const D& d) { return Json(std::string(rawValue(d.completion.acceptanceGranularity))); };
        rows.push_back({k, "missing", kMissing, f, "word", "word"});
        rows.push_back({k, "phrase", Json("phrase"), f, "phrase", "phrase"});
        rows.push_back({k, "capital", Json("Phrase"), f, "word", "word"});
        rows.push_back({k, "bool", Json(true), f, "word", "word"});
    }
    addFlagRows(rows, keys::powerBasedModelSwitchingEnabled, false,
                [](const D& d) { return Json(d.engine.isPowerBasedModelSwitchingEnabled); });
    addFlagRows(rows, keys::appleLanguageFallbackEnabled, true,
                [](const D& d) { return Json(d.engine.isAppleLanguageFallbackEnabled); });
    addFlagRows(rows, keys::keepFallbackModelLoaded, false, [](const D& d) { return Json(d.engine.keepsFallbackModelLoaded); });
    addEnumRows(rows, keys::batteryEngine, "llamaOpenSource", "appleIntelligence",
                [](const D& d) { return Json(std::string(rawValue(d.engine.batteryEngine))); });
    addTextRows(rows, keys::batteryModelFilename, "", [](const D& d) { return Json(d.engine.batteryModelFilename); });
    addTextRows(rows, keys::batteryEndpointModelName, "", [](const D& d) { return Json(d.engine.batteryEndpointModelName); });
    addEnumRows(rows, keys::pluggedInEngine, "llamaOpenSource", "openAICompatible",
                [](const D& d) { return Json(std::string(rawValue(d.engine.pluggedInEngine))); });
    addTextRows(rows, keys::pluggedInModelFilename, "", [](const D& d) { return Json(d.engine.pluggedInModelFilename); });
    addTextRows(rows, keys::pluggedInEndpointModelName, "",
                [](const D& d) { return Json(d.engine.pluggedInEndpointModelName); });
    addPlainFlagRows(rows, keys::ghostTextBold, [](const D& d) { return Json(d.presentation.isGhostTextBold); });
    addPlainFlagRows(rows, keys::ghostTextItalic, [](const D& d) { return Json(d.presentation.isGhostTextItalic); });
    addPlainFlagRows(rows, keys::matchesHostTextSize, [](const D& d) { return Json(d.presentation.matchesHostTextSize); });
    addPlainFlagRows(rows, keys::showDevelopmentDebugOverlays,
                     [](const D& d) { return Json(d.presentation.showDevelopmentDebugOverlays); });
    {
        const std::string k(keys::customIndicatorImageData);
        Field f = [](const D&) { return Json(); };
        rows.push_back({k, "data removed", dataValue("png"), f, Json(), kMissing});
        rows.push_back({k, "string removed", Json("x"), f, Json(), kMissing});
    }
    return rows;
}

bool sameJson(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x == y || std::abs(x - y) < 1e-12;
    }
    return a == b;
}

}  // namespace

// Every key, loaded from each kind of stored value: the loaded field and what
// the key holds after the write-back. Nothing may throw or crash.
TEST(SuggestionSettingsStoreTest, LoadsEveryKeyFromEveryStoredKind) {
    ASSERT_GT(allRows().size(), 400u);
    for (const Row& row : allRows()) {
        SCOPED_TRACE(row.key + " / " + row.kind);
        platform::InMemoryDefaults defaults;
        for (const auto& [key, value] : row.alsoStored) defaults.set(key, value);
        if (row.stored) defaults.set(row.key, *row.stored);
        SuggestionSettingsStore store(defaults);
        const SuggestionSettingsData data = store.load(SuggestionConfiguration::standard(), kNow);

        const Json field = row.field(data);
        EXPECT_TRUE(sameJson(field, row.expectedField)) << "loaded " << field.dump() << ", expected "
                                                        << row.expectedField.dump();
        const auto written = defaults.object(row.key);
        if (!row.expectedWritten) {
            EXPECT_FALSE(written.has_value()) << "still holds " << written->dump();
        } else {
            ASSERT_TRUE(written.has_value());
            const Json value = decodedData(*written);
            EXPECT_TRUE(sameJson(value, *row.expectedWritten)) << "wrote " << value.dump() << ", expected "
                                                               << row.expectedWritten->dump();
        }
    }
}

TEST(SuggestionSettingsStoreTest, EmptyDefaultsWriteEveryKeyButTheRemovedOnes) {
    platform::InMemoryDefaults defaults;
    SuggestionSettingsStore store(defaults);
    const auto data = store.load(SuggestionConfiguration::standard(), kNow);
    SuggestionSettingsData expected;
    expected.engine.openAICompatibleBaseURL = "http://127.0.0.1:11434/v1";
    expected.context.responseLanguages = {"English"};
    expected.correction.enabledSpellingDictionaryCodes = {"en"};
    EXPECT_EQ(data, expected);
    // 80 keys less the five removed when empty, the legacy language key and
    // the image key; the revision marker is written.
    EXPECT_EQ(defaults.keys().size(), 73u);
    EXPECT_EQ(defaults.object(keys::fadeInDurationDefaultRevision), Json(1));
    for (auto key : {keys::suggestionPauseState, keys::disabledAppRules, keys::perAppShortcutOverrides,
                     keys::customSuggestionTextColorHex, keys::extendedContext, keys::responseLanguage}) {
        EXPECT_FALSE(defaults.contains(key)) << key;
    }
}

TEST(SuggestionSettingsStoreTest, SecondLoadGivesTheSameRecordAndValues) {
    platform::InMemoryDefaults defaults;
    defaults.set(keys::ghostFontSizeFloor, 30);
    defaults.set(keys::ghostFontSizeCeiling, 10);
    defaults.set(keys::fadeInDurationSeconds, 0.05);
    defaults.set(keys::selectedWordCountPreset, "3-7");
    defaults.setData(keys::suggestionPauseState, {'{', '"', 'i', 'n', 'd', 'e', 'f', 'i', 'n', 'i', 't', 'e', 'l', 'y',
                                                  '"', ':', '{', '}', '}'});
    SuggestionSettingsStore store(defaults);
    const auto first = store.load(SuggestionConfiguration::standard(), kNow);
    const auto stored = defaults.snapshot();
    const auto second = store.load(SuggestionConfiguration::standard(), kNow + std::chrono::hours(24 * 400));
    EXPECT_EQ(first, second);
    EXPECT_EQ(stored, defaults.snapshot());
    EXPECT_TRUE(second.general.pauseState && second.general.pauseState->isIndefinite());
}

// Counts how often a persisting store would write its file.
class WriteCountingDefaults final : public platform::InMemoryDefaults {
public:
    int writes = 0;

protected:
    void valuesChanged(const Values&) override { ++writes; }
};

TEST(SuggestionSettingsStoreTest, ALoadWritesBackAtMostOnceAndOnlyAChange) {
    WriteCountingDefaults defaults;
    SuggestionSettingsStore store(defaults);
    (void)store.load(SuggestionConfiguration::standard(), kNow);
    EXPECT_EQ(defaults.writes, 1);  // every missing key, at once
    (void)store.load(SuggestionConfiguration::standard(), kNow);
    EXPECT_EQ(defaults.writes, 1);  // nothing changed
    defaults.set(keys::ghostFontSizeFloor, 30);
    defaults.set(keys::ghostFontSizeCeiling, 10);
    EXPECT_EQ(defaults.writes, 3);
    (void)store.load(SuggestionConfiguration::standard(), kNow);
    EXPECT_EQ(defaults.writes, 4);  // the swapped bounds, at once
}

TEST(SuggestionSettingsStoreTest, ConfigurationSuppliesDefaults) {
    platform::InMemoryDefaults defaults;
    SuggestionConfiguration configuration;
    configuration.debounceMilliseconds = 40;
    configuration.focusPollIntervalMilliseconds = 700;
    configuration.defaultWordCountPreset = SuggestionWordCountPreset::sevenToTwelve;
    configuration.defaultUserName = "Ada";
    defaults.set(keys::selectedWordCountPreset, "9-99");
    const auto data = SuggestionSettingsStore(defaults).load(configuration, kNow);
    EXPECT_EQ(data.completion.debounceMilliseconds, 40);
    EXPECT_EQ(data.completion.focusPollIntervalMilliseconds, 500);
    EXPECT_EQ(data.completion.selectedWordCountPreset, SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_EQ(data.context.userName, "Ada");
}

TEST(SuggestionSettingsStoreTest, ApplicationListsSortCaseInsensitivelyThenByIdentifier) {
    platform::InMemoryDefaults defaults;
    const std::string stored =
        R"([{"bundleIdentifier":"com.x","displayName":"Mail"},{"bundleIdentifier":"com.w","displayName":"mail"},)"
        R"({"bundleIdentifier":"com.z","displayName":"beta"},{"bundleIdentifier":"com.y","displayName":"Alpha"}])";
    defaults.setData(keys::disabledAppRules, std::vector<std::uint8_t>(stored.begin(), stored.end()));
    const auto data = SuggestionSettingsStore(defaults).load(SuggestionConfiguration::standard(), kNow);
    std::vector<std::string> ids;
    for (const auto& rule : data.general.disabledAppRules) ids.push_back(rule.bundleIdentifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"com.y", "com.z", "com.w", "com.x"}));
}

TEST(SuggestionSettingsStoreTest, WritersFollowTheirEncodings) {
    platform::InMemoryDefaults defaults;
    SuggestionSettingsStore store(defaults);
    defaults.set(keys::fadeInDurationDefaultRevision, 3);
    store.saveFadeInDuration(0.2);
    EXPECT_EQ(defaults.object(keys::fadeInDurationDefaultRevision), Json(3));

    store.saveFullAcceptanceShortcut(FullAcceptanceShortcut::unbound());
    const auto afterUnbound = defaults.snapshot();
    store.saveFullAcceptanceShortcut(FullAcceptanceShortcut::doubleTapOfAcceptWord());
    for (auto key : {keys::fullAcceptanceKeyCode, keys::fullAcceptanceKeyModifiers, keys::fullAcceptanceKeyLabel}) {
        EXPECT_EQ(defaults.object(key), afterUnbound.at(std::string(key))) << key;
    }
    EXPECT_EQ(defaults.object(keys::doubleTapAcceptsEntireSuggestion), Json(true));

    store.saveCustomWordCountRange(60, 10);
    EXPECT_EQ(defaults.object(keys::customWordCountLowWords), Json(50));
    EXPECT_EQ(defaults.object(keys::customWordCountHighWords), Json(50));
}

TEST(SuggestionSettingsStoreTest, DisplayNameOrFallback) {
    EXPECT_EQ(displayNameOrFallback("  Notes ", "x"), "Notes");
    EXPECT_EQ(displayNameOrFallback(" ", " com.x "), " com.x ");
}
