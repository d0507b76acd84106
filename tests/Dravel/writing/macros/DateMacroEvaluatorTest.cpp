#include "Dravel/writing/macros/DateMacroEvaluator.h"

#include "Platform/foundation/Dates.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

using platform::WallTime;

WallTime at(std::string_view iso) { return *platform::parseISO8601(iso); }

DateMacroEvaluator evaluatorAt(WallTime now, std::string timeZone = "America/New_York") {
    return DateMacroEvaluator([now] { return now; }, platform::Calendar("gregorian", timeZone, "en_US"), "en_US");
}

struct DateCase {
    std::string query;
    std::string expected;  // empty: no result
};

// Friday 6 March 2026, 15:30 in New York.
TEST(DateMacroEvaluatorTest, PhrasesOnAFixedClockAndTimeZone) {
    const auto evaluator = evaluatorAt(at("2026-03-06T15:30:00-05:00"));
    const std::string pm = "\u202FPM";
    const DateCase cases[] = {
        {"today", "Mar 6, 2026"},
        {"date", "Mar 6, 2026"},
        {"2day", "Mar 6, 2026"},
        {"today(iso)", "2026-03-06"},
        {"today(IsO)", "2026-03-06"},
        {"TODAY(long)", "March 6, 2026"},
        {"today(short)", "3/6/26"},
        {"today(weird)", "Mar 6, 2026"},
        {"today()", "Mar 6, 2026"},
        {"tomorrow", "Mar 7, 2026"},
        {"tmrw", "Mar 7, 2026"},
        {"2moro(iso)", "2026-03-07"},
        {"yesterday", "Mar 5, 2026"},
        {"yday", "Mar 5, 2026"},
        {"now", "3:30" + pm},
        {"rn", "3:30" + pm},
        {"time(24h)", "15:30"},
        {"noon", "12:00" + pm},
        {"midday(24h)", "12:00"},
        {"midnight(24h)", "00:00"},
        {"datetime", "Mar 6, 2026, 3:30" + pm},
        {"dt", "Mar 6, 2026, 3:30" + pm},
        {"datetime(iso)", "Mar 6, 2026, 3:30" + pm},
        {"+3d", "Mar 9, 2026"},
        {"+2w", "Mar 20, 2026"},
        {"-1mo", "Feb 6, 2026"},
        {"+1y", "Mar 6, 2027"},
        {"+1week(iso)", "2026-03-13"},
        {"-10days(iso)", "2026-02-24"},
        {"nextfri", "Mar 13, 2026"},
        {"next fri", "Mar 13, 2026"},
        {"next_friday", "Mar 13, 2026"},
        {"thisfri", "Mar 6, 2026"},
        {"lastfri", "Feb 27, 2026"},
        {"next-mon", "Mar 9, 2026"},
        {"last-monday", "Mar 2, 2026"},
        {"this-sun(iso)", "2026-03-08"},
        // no result
        {"+3", ""},
        {"+ 3d", ""},
        {"+3 d", ""},
        {"+3x", ""},
        {"+99999999999y", ""},
        {"friday", ""},
        {"nextfoo", ""},
        {"next", ""},
        {"today (iso)", ""},
        {"tomorrowx", ""},
        {"soon", ""},
    };
    for (const auto& c : cases) {
        const auto result = evaluator.evaluate(c.query);
        if (c.expected.empty()) {
            EXPECT_FALSE(result.has_value()) << c.query;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.expected) << c.query;
        EXPECT_EQ(result->previewText, c.expected) << c.query;
    }
}

TEST(DateMacroEvaluatorTest, OffsetsBeyondTheRangeOfDatesGiveNoResult) {
    // These used to offer dates centuries off ("Aug 16, 1751") for Tab to insert.
    const auto evaluator = evaluatorAt(at("2026-03-06T15:30:00-05:00"));
    const DateCase cases[] = {
        {"+5000000y", ""},        {"-5000000y", ""},        {"+2147483647d", ""},
        {"-2147483647d", ""},     {"+2147483647w", ""},     {"+2147483647mo(iso)", ""},
        {"+300y(long)", ""},      {"-400years", ""},        {"+236y", "Mar 6, 2262"},
        {"-348y(iso)", "1678-03-06"},
    };
    for (const auto& c : cases) {
        const auto result = evaluator.evaluate(c.query);
        if (c.expected.empty()) {
            EXPECT_FALSE(result.has_value()) << c.query << " gave " << result->insertionText;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.expected) << c.query;
    }
}

TEST(DateMacroEvaluatorTest, TheCalendarsTimeZoneDecidesTheDay) {
    // 04:30 UTC on Saturday is still Friday evening in New York.
    const WallTime now = at("2026-03-07T04:30:00Z");
    EXPECT_EQ(evaluatorAt(now).evaluate("today(iso)")->insertionText, "2026-03-06");
    EXPECT_EQ(evaluatorAt(now).evaluate("now(24h)")->insertionText, "23:30");
    EXPECT_EQ(evaluatorAt(now).evaluate("thisfri(iso)")->insertionText, "2026-03-06");
    EXPECT_EQ(evaluatorAt(now, "Asia/Tokyo").evaluate("today(iso)")->insertionText, "2026-03-07");
    EXPECT_EQ(evaluatorAt(now, "Asia/Tokyo").evaluate("thisfri(iso)")->insertionText, "2026-03-13");
}

TEST(DateMacroEvaluatorTest, FormatsInTheEvaluatorsLocale) {
    const DateMacroEvaluator german([] { return at("2026-03-06T15:30:00+01:00"); },
                                    platform::Calendar("gregorian", "Europe/Berlin", "de_DE"), "de_DE");
    EXPECT_EQ(german.evaluate("today(long)")->insertionText, "6. M\u00E4rz 2026");
    EXPECT_EQ(german.evaluate("now")->insertionText, "15:30");
    EXPECT_EQ(german.evaluate("today(iso)")->insertionText, "2026-03-06");
}

}  // namespace
}  // namespace dravel
