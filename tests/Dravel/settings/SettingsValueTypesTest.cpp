#include "Dravel/settings/LanguageOption.h"
#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Dravel/settings/SuggestionPauseState.h"
#include "Dravel/settings/SuggestionSettingsData.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace dravel;
using Json = nlohmann::json;

TEST(SuggestionShortcutBindingSettingsTest, DecodesOnlyCompleteInRangeObjects) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"keyCode":48,"modifiers":3,"label":"Tab","extra":true})", true},
        {R"({"keyCode":65535,"modifiers":4294967295,"label":"None"})", true},
        {R"({"keyCode":48,"modifiers":0})", false},
        {R"({"keyCode":48,"modifiers":{"rawValue":0},"label":"Tab"})", false},
        {R"({"keyCode":48,"modifiers":"0","label":"Tab"})", false},
        {R"({"keyCode":70000,"modifiers":0,"label":"Tab"})", false},
        {R"({"keyCode":-1,"modifiers":0,"label":"Tab"})", false},
        {R"({"keyCode":48,"modifiers":4294967296,"label":"Tab"})", false},
        {R"({"keyCode":48.5,"modifiers":0,"label":"Tab"})", false},
        {R"({"keyCode":48,"modifiers":0,"label":7})", false},
        {R"([48,0,"Tab"])", false},
    };
    for (const auto& [text, decodes] : cases) {
        EXPECT_EQ(SuggestionShortcutBindingSettings::fromJSON(Json::parse(text)).has_value(), decodes) << text;
    }
    const SuggestionShortcutBindingSettings b{50, ShortcutModifierMask{3}, "`"};
    EXPECT_EQ(SuggestionShortcutBindingSettings::fromJSON(b.toJSON()), b);
    EXPECT_EQ(b.toJSON()["modifiers"], Json(3));  // a bare number
}

TEST(SuggestionShortcutBindingSettingsTest, EqualityAndRecordsWithNaN) {
    EXPECT_NE((SuggestionShortcutBindingSettings{48, {}, "Tab"}),
              (SuggestionShortcutBindingSettings{48, ShortcutModifierMask::shift(), "Tab"}));
    SuggestionSettingsData a, b;
    a.presentation.ghostTextOpacity = std::numeric_limits<double>::quiet_NaN();
    b.presentation.ghostTextOpacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, b);
}

TEST(FullAcceptanceShortcutTest, DefaultLabelAndEquality) {
    const auto tab = SuggestionShortcutBindingSettings::tab();
    EXPECT_TRUE(FullAcceptanceShortcut::key({50, {}, "Backtick"}).isDefault());
    EXPECT_FALSE(FullAcceptanceShortcut::key({50, ShortcutModifierMask::command(), "`"}).isDefault());
    EXPECT_NE(FullAcceptanceShortcut::key({50, {}, "`"}), FullAcceptanceShortcut::key({50, {}, "Grave"}));
    EXPECT_EQ(FullAcceptanceShortcut::doubleTapOfAcceptWord().displayLabel(tab), "Tab Tab");
    EXPECT_EQ(FullAcceptanceShortcut::doubleTapOfAcceptWord().displayLabel(SuggestionShortcutBindingSettings::unassigned()),
              "None");
    EXPECT_EQ(FullAcceptanceShortcut::unbound().displayLabel(tab), "None");
    EXPECT_EQ(FullAcceptanceShortcut().displayLabel(tab), "`");
}

TEST(SuggestionPauseStateTest, DecodesItsJsonForm) {
    struct Case {
        const char* text;
        std::optional<SuggestionPauseState> expected;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {R"({"until":{"_0":86400}})", SuggestionPauseState::until(86400.0), std::nullopt},
        {R"({"indefinitely":{},"other":1})", SuggestionPauseState::indefinitely(), std::nullopt},
        {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"until":{"_0":1},"indefinitely":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"indefinitely":[]})", std::nullopt, std::nullopt},
        {R"({"until":{}})", std::nullopt, std::nullopt},
        {R"({"until":{"_0":"1"}})", std::nullopt, std::nullopt},
        {R"(not json)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = SuggestionPauseState::decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.text;
        if (decoded && c.expected) {
            EXPECT_EQ(*decoded, *c.expected) << c.text;
        }
        if (!decoded && c.error) {
            EXPECT_EQ(decoded.error().description(), *c.error) << c.text;
        }
    }
    EXPECT_EQ(SuggestionPauseState::until(86400.0).encoded(), R"({"until":{"_0":86400.0}})");
    EXPECT_EQ(SuggestionPauseState::indefinitely().encoded(), R"({"indefinitely":{}})");
    // 2001-01-02T00:00:00Z.
    EXPECT_EQ(secondsSinceReferenceDate(platform::WallTime(std::chrono::seconds(978307200 + 86400))), 86400.0);
}

namespace {

platform::WallTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    using namespace std::chrono;
    const sys_days date = year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
    return platform::WallTime(date) + hours(hour) + minutes(minute) + seconds(second);
}

const SuggestionCalendar kUtcUS{"en_US", "UTC"};

}  // namespace

TEST(SuggestionPauseStateTest, DurationsAndStatusTexts) {
    // Until tomorrow at 23:59:30 ends 30 seconds later.
    const auto late = utc(2026, 1, 5, 23, 59, 30);
    const auto tomorrow = pauseState(SuggestionPauseDuration::untilTomorrow, late, kUtcUS);
    EXPECT_EQ(*tomorrow.untilSeconds(), secondsSinceReferenceDate(late) + 30);
    EXPECT_EQ(tomorrow.statusText(late, kUtcUS), "Paused until tomorrow");

    // One hour from 23:00:00 ends exactly at midnight.
    const auto eleven = utc(2026, 1, 5, 23, 0);
    EXPECT_EQ(pauseState(SuggestionPauseDuration::oneHour, eleven, kUtcUS).statusText(eleven, kUtcUS),
              "Paused until tomorrow");

    // 15 minutes from 23:50 ends on the next day: date and time.
    const auto ten = utc(2026, 1, 5, 23, 50);
    const auto text = pauseState(SuggestionPauseDuration::fifteenMinutes, ten, kUtcUS).statusText(ten, kUtcUS);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Paused until Jan 6, 2026")) << *text;
    EXPECT_NE(text->find("12:05"), std::string::npos) << *text;

    // 30 minutes from 10:00: the time alone.
    const auto morning = utc(2026, 1, 5, 10, 0);
    const auto half = pauseState(SuggestionPauseDuration::thirtyMinutes, morning, kUtcUS).statusText(morning, kUtcUS);
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->starts_with("Paused until 10:30")) << *half;
    EXPECT_NE(half->find("AM"), std::string::npos) << *half;

    EXPECT_EQ(SuggestionPauseState::indefinitely().statusText(morning, kUtcUS), "Paused until enabled");
    const auto ended = SuggestionPauseState::until(0.0);
    EXPECT_FALSE(ended.isInForce(morning));
    EXPECT_FALSE(ended.statusText(morning, kUtcUS));
    EXPECT_EQ(title(SuggestionPauseDuration::indefinitely), "Pause Until I Turn It Back On");
}

TEST(SuggestionPauseStateTest, AStoredEndBeyondTheRangeOfDatesIsItsLastDateNotAWrappedOne) {
    const auto now = utc(2026, 1, 5, 10, 0);
    for (const double until : {1e12, 1e300, std::numeric_limits<double>::max()}) {
        const auto pause = SuggestionPauseState::until(until);
        EXPECT_TRUE(pause.isInForce(now)) << until;
        EXPECT_EQ(wallTime(until), platform::WallTime::max()) << until;
        const auto text = pause.statusText(now, kUtcUS);
        ASSERT_TRUE(text) << until;
        EXPECT_TRUE(text->starts_with("Paused until Apr 11, 2262")) << *text;
    }
    EXPECT_EQ(wallTime(-1e300), platform::WallTime::min());
    EXPECT_FALSE(SuggestionPauseState::until(-1e300).isInForce(now));
}

TEST(SuggestionPauseStateTest, TomorrowFollowsTheCalendarAcrossDaylightSaving) {
    // New York moves its clocks forward on 2026-03-08: that day has 23 hours.
    const SuggestionCalendar newYork{"en_US", "America/New_York"};
    const auto now = utc(2026, 3, 8, 12, 0);  // 08:00 local (EDT)
    const auto end = pauseState(SuggestionPauseDuration::untilTomorrow, now, newYork);
    EXPECT_EQ(wallTime(*end.untilSeconds()), utc(2026, 3, 9, 4, 0));  // midnight EDT
    const auto start = utc(2026, 3, 8, 5, 0);                           // midnight EST
    EXPECT_EQ(wallTime(*end.untilSeconds()) - start, std::chrono::hours(23));
}

TEST(PerAppRulesTest, OverridesDecodeAndLookUp) {
    auto decoded = decodePerAppShortcutOverrides(
        R"([{"bundleIdentifier":"com.apple.mail","displayName":"Mail","acceptance":null}])");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE((*decoded)[0].acceptance);
    EXPECT_FALSE((*decoded)[0].fullAcceptance);
    EXPECT_FALSE(decodePerAppShortcutOverrides(R"([{"bundleIdentifier":"com.apple.mail"}])"));

    std::vector<PerAppShortcutOverride> list{{"", "Blank", std::nullopt, std::nullopt},
                                             {"com.apple.mail", "Mail", SuggestionShortcutBindingSettings::tab(), std::nullopt},
                                             {"com.b", "B", std::nullopt, SuggestionShortcutBindingSettings::tab()}};
    EXPECT_EQ(perAppShortcutOverride(std::string("com.apple.mail"), list), &list[1]);
    EXPECT_EQ(perAppShortcutOverride(std::string("com.apple.Mail"), list), nullptr);
    EXPECT_EQ(perAppShortcutOverride(std::string(""), list), nullptr);
    EXPECT_EQ(perAppShortcutOverride(std::nullopt, list), nullptr);
    EXPECT_EQ(fullAcceptanceOverrideBundleIdentifiers(list), (std::unordered_set<std::string>{"com.b"}));
}

TEST(PerAppRulesTest, DisabledDomainsNeedTheSwitchAndAStringList) {
    platform::InMemoryDefaults defaults;
    defaults.set("dravelDisabledDomains", Json::array({" WWW.Example.com ", "news.org"}));
    EXPECT_TRUE(disabledDomains(defaults).empty());
    defaults.set("dravelPerDomainDisableEnabled", false);
    EXPECT_TRUE(disabledDomains(defaults).empty());
    defaults.set("dravelPerDomainDisableEnabled", true);
    EXPECT_EQ(disabledDomains(defaults), (std::unordered_set<std::string>{" WWW.Example.com ", "news.org"}));
    defaults.set("dravelDisabledDomains", "example.com");
    EXPECT_TRUE(disabledDomains(defaults).empty());
}

TEST(LanguageOptionTest, SentenceFactorAndLegacyCodes) {
    EXPECT_FALSE(LanguageOption::promptInstruction({}));
    EXPECT_FALSE(LanguageOption::promptInstruction({"  ", ""}));
    EXPECT_EQ(LanguageOption::tokensPerWordForResponseLanguages({" "}), 1.3);
    EXPECT_EQ(LanguageOption::tokensPerWordForResponseLanguages({"jApAnEsE"}), 1.8);
    EXPECT_EQ(LanguageOption::tokensPerWordForResponseLanguages({"Japanese", "French"}), 1.3);
    EXPECT_EQ(LanguageOption::tokensPerWordForResponseLanguages({"Klingon"}), 1.3);
    EXPECT_EQ(LanguageOption::tokensPerWordForResponseLanguages({"English", "english"}), 1.3);
    EXPECT_EQ(LanguageOption::promptInstruction({"English", "english"}),
              "The user usually writes in English. Match the language of the text before the caret. If that text is "
              "too short or ambiguous to tell, write in English.");
    EXPECT_EQ(LanguageOption::promptInstruction({"English", "French", "German"}),
              "The user usually writes in English, French, and German. Match the language of the text before the "
              "caret. If that text is too short or ambiguous to tell, write in English, French, or German.");
    EXPECT_EQ(LanguageOption::joinedList({"A", "B"}, "or"), "A or B");
    EXPECT_EQ(LanguageOption::normalizedResponseLanguages({"a", "b", "c", "d", "e", "f", "g", std::string(40, 'x')}).size(), 6u);
    EXPECT_EQ(LanguageOption::normalizedResponseLanguages({std::string(40, 'x')})[0], std::string(30, 'x'));
    EXPECT_TRUE(LanguageOption::legacyResponseLanguages("en").empty());
    EXPECT_TRUE(LanguageOption::legacyResponseLanguages("ES").empty());
    EXPECT_TRUE(LanguageOption::legacyResponseLanguages("xx").empty());
    EXPECT_EQ(LanguageOption::legacyResponseLanguages("zh-Hans"), (std::vector<std::string>{"Simplified Chinese"}));
    EXPECT_EQ(LanguageOption::catalog().size(), 13u);
}

TEST(SpellingDictionaryLanguageTest, NormalisedCodesFollowTheFixedOrder) {
    EXPECT_EQ(normalizedSpellingDictionaryCodes({" MK", "de", "xx", "en", "de"}),
              (std::vector<std::string>{"en", "de", "mk"}));
    EXPECT_TRUE(normalizedSpellingDictionaryCodes({"zz"}).empty());
}

TEST(SuggestionWordRangeTest, InstructionAndPresets) {
    EXPECT_EQ((SuggestionWordRange{12, 20}.completionLengthInstruction()), "Return only the next 12 to 20 words.");
    EXPECT_EQ((SuggestionWordRange{5, 5}.completionLengthInstruction()), "Return only the next 5 to 5 words.");
    EXPECT_EQ(parseSuggestionWordCountPreset("7-12"), SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_FALSE(parseSuggestionWordCountPreset("7 - 12"));
    EXPECT_FALSE(parseSuggestionEngineKind("llama"));
    EXPECT_EQ(parseMirrorPreference("auto"), MirrorPreference::automatic);
    EXPECT_NE(PowerProfile{PowerProfile::Llama{"x"}}, PowerProfile{PowerProfile::OpenAICompatible{"x"}});
}

TEST(SuggestionSettingsSnapshotTest, SetsCompareAsSetsListsInOrder) {
    SuggestionSettingsSnapshot a, b;
    a.disabledAppBundleIdentifiers = {"a", "b", "c"};
    b.disabledAppBundleIdentifiers = {"c", "a", "b"};
    EXPECT_EQ(a, b);
    a.customRules = {"x", "y"};
    b.customRules = {"y", "x"};
    EXPECT_NE(a, b);
}
