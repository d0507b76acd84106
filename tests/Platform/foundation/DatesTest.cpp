#include "Platform/foundation/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dravel::platform {
namespace {

using namespace std::chrono;

WallTime at(std::string_view iso) {
    auto t = parseISO8601(iso);
    EXPECT_TRUE(t.has_value()) << iso;
    return t.value_or(WallTime{});
}

TEST(DatesTest, ISO8601ParsesEveryAcceptedForm) {
    const WallTime expected = WallTime(milliseconds(1709647649250));  // 2024-03-05T14:07:29.250Z
    for (const char* text : {"2024-03-05T14:07:29.250Z", "2024-03-05T14:07:29.25Z", "2024-03-05t14:07:29.250z",
                             "2024-03-05 14:07:29.250Z", "2024-03-05T16:07:29.250+02:00",
                             "2024-03-05T16:07:29.250+0200", "2024-03-05T16:07:29.250+02",
                             "2024-03-05T09:37:29.250-04:30", "2024-03-05T14:07:29,2500001Z"}) {
        auto t = parseISO8601(text);
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(floor<milliseconds>(*t), floor<milliseconds>(expected)) << text;
    }
    EXPECT_EQ(at("2024-03-05T14:07:29.123456Z").time_since_epoch() % seconds(1), microseconds(123456));
}

TEST(DatesTest, ISO8601RejectsMalformedText) {
    for (const char* text : {"", "2024-03-05", "2024-03-05T14:07:29", "2024-02-30T00:00:00Z",
                             "2023-02-29T00:00:00Z", "2024-03-05T24:00:00Z", "2024-03-05T14:60:00Z",
                             "2024-03-05T14:07:29.Z", "2024-03-05T14:07:29Zjunk", "2024-3-05T14:07:29Z",
                             "2024-03-05T14:07:29+2", "2024-03-05T14:07:29+25:00", "2024-03-05X14:07:29Z"}) {
        auto t = parseISO8601(text);
        ASSERT_FALSE(t.has_value()) << text;
        EXPECT_EQ(t.error().kind, DateError::Kind::invalidFormat);
        EXPECT_NE(t.error().description().find(text), std::string::npos);
    }
    EXPECT_TRUE(parseISO8601("2024-02-29T00:00:00Z").has_value());
}

TEST(DatesTest, ISO8601FormatsInUTCAndRoundTrips) {
    const WallTime t = WallTime(milliseconds(1709647649250));
    EXPECT_EQ(formatISO8601(t), "2024-03-05T14:07:29Z");
    EXPECT_EQ(formatISO8601(t, true), "2024-03-05T14:07:29.250Z");
    EXPECT_EQ(formatISO8601(WallTime(milliseconds(-500)), true), "1969-12-31T23:59:59.500Z");
    EXPECT_EQ(at(formatISO8601(t, true)), t);
}

TEST(DatesTest, LocaleAwareFormattingInAGivenZone) {
    const WallTime t = at("2024-03-05T14:07:29Z");
    struct Case {
        const char* locale;
        const char* zone;
        std::string time, date;
    };
    const Case cases[] = {
        {"en_US", "UTC", "2:07\u202FPM", "Mar 5, 2024"},
        {"en_US", "America/New_York", "9:07\u202FAM", "Mar 5, 2024"},
        {"de_DE", "Europe/Berlin", "15:07", "5. M\u00E4rz 2024"},
        {"en_GB", "Asia/Tokyo", "23:07", "5 Mar 2024"},
        {"en_US", "Pacific/Kiritimati", "4:07\u202FAM", "Mar 6, 2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatShortTime(t, c.locale, c.zone), c.time) << c.locale << " " << c.zone;
        EXPECT_EQ(formatAbbreviatedDate(t, c.locale, c.zone), c.date) << c.locale << " " << c.zone;
    }
    EXPECT_EQ(formatWithPattern(t, "yyyy-MM-dd HH:mm:ss.SSS", "Europe/Berlin"), "2024-03-05 15:07:29.000");
    EXPECT_EQ(formatWithSkeleton(t, "EEEE", "en_US", "UTC"), "Tuesday");
}

TEST(DatesTest, TimeZonesAreCheckedAndUnknownOnesFormatAsUTC) {
    EXPECT_TRUE(isKnownTimeZone("Europe/Berlin"));
    EXPECT_TRUE(isKnownTimeZone("UTC"));
    EXPECT_FALSE(isKnownTimeZone("Mars/Olympus"));
    EXPECT_FALSE(isKnownTimeZone(""));
    const WallTime t = at("2024-03-05T14:07:29Z");
    EXPECT_EQ(formatWithPattern(t, "HH:mm", "Mars/Olympus"), "14:07");
    EXPECT_FALSE(hostTimeZoneIdentifier().empty());
}

TEST(DatesTest, CalendarArithmeticAcrossDaylightSavingChanges) {
    // Berlin moves from 02:00 to 03:00 on 2024-03-31: that day has 23 hours.
    EXPECT_EQ(startOfDay(at("2024-03-31T12:00:00Z"), "Europe/Berlin"), at("2024-03-30T23:00:00Z"));
    EXPECT_EQ(startOfDay(at("2024-04-01T12:00:00Z"), "Europe/Berlin"), at("2024-03-31T22:00:00Z"));
    EXPECT_EQ(startOfDay(at("2024-03-31T23:30:00Z"), "UTC"), at("2024-03-31T00:00:00Z"));
    // The same wall time one day later: 13:00 CET -> 13:00 CEST.
    EXPECT_EQ(addingDays(at("2024-03-30T12:00:00Z"), 1, "Europe/Berlin"), at("2024-03-31T11:00:00Z"));
    EXPECT_EQ(addingDays(at("2024-03-31T11:00:00Z"), -1, "Europe/Berlin"), at("2024-03-30T12:00:00Z"));
    EXPECT_EQ(addingDays(at("2024-02-28T10:00:00.5Z"), 2, "UTC"), at("2024-03-01T10:00:00.5Z"));
    // Cuba skips midnight itself on 2024-03-10: the day starts at 01:00 local.
    EXPECT_EQ(startOfDay(at("2024-03-10T12:00:00Z"), "America/Havana"), at("2024-03-10T05:00:00Z"));
    EXPECT_EQ(calendarDaysBetween(at("2024-03-30T22:30:00Z"), at("2024-03-31T21:59:00Z"), "Europe/Berlin"), 1);
    EXPECT_EQ(calendarDaysBetween(at("2024-03-31T21:59:00Z"), at("2024-03-01T00:00:00Z"), "UTC"), -30);

    const DateComponents c = dateComponents(at("2024-03-05T23:30:15.125Z"), "Europe/Berlin");
    EXPECT_EQ(c, (DateComponents{2024, 3, 6, 0, 30, 15, 125, 4}));
}

TEST(DatesTest, DatesOutsideTheRangeOfAWallTimeAreRefusedNotWrapped) {
    // The edges of the range read back as themselves; a day further out is
    // no date at all rather than one some centuries away.
    struct Case {
        const char* text;
        const char* expected;  // nullptr: out of range
    };
    const Case cases[] = {
        {"1677-09-22T00:00:00Z", "1677-09-22T00:00:00Z"},
        {"2262-04-11T00:00:00Z", "2262-04-11T00:00:00Z"},
        {"1677-09-20T00:00:00Z", nullptr},
        {"2262-04-12T00:00:00Z", nullptr},
        {"9999-12-31T23:59:59Z", nullptr},
        {"0000-01-01T00:00:00Z", nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = parseISO8601(c.text);
        if (c.expected) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(formatISO8601(*parsed), c.expected);
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed.error().kind, DateError::Kind::outOfRange) << c.text;
        }
    }
    const auto earliest = ceil<milliseconds>(WallTime::min()).time_since_epoch().count();
    const auto latest = floor<milliseconds>(WallTime::max()).time_since_epoch().count();
    EXPECT_TRUE(fromMillisecondsSince1970(latest).has_value());
    EXPECT_TRUE(fromMillisecondsSince1970(earliest).has_value());
    EXPECT_FALSE(fromMillisecondsSince1970(latest + 1).has_value());
    EXPECT_FALSE(fromMillisecondsSince1970(earliest - 1).has_value());
    EXPECT_FALSE(fromMillisecondsSince1970(std::numeric_limits<std::int64_t>::max()).has_value());
    for (double ms : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(fromMillisecondsSince1970(ms).has_value()) << ms;
    EXPECT_EQ(fromMillisecondsSince1970(1709647649250.0), WallTime(milliseconds(1709647649250)));
    EXPECT_FALSE(wallTime(sys_days(year(9999) / 12 / 31)).has_value());
    EXPECT_EQ(wallTime(sys_days(year(2024) / 3 / 5)), WallTime(sys_days(year(2024) / 3 / 5)));
}

TEST(DatesTest, AddingDaysBeyondTheRangeLeavesTheDate) {
    const WallTime late = at("2262-04-11T12:00:00.5Z");
    EXPECT_EQ(addingDays(late, 1, "UTC"), late);
    EXPECT_EQ(addingDays(late, -1, "UTC"), at("2262-04-10T12:00:00.5Z"));
    EXPECT_EQ(addingDays(at("2024-03-05T00:00:00Z"), std::numeric_limits<int>::max(), "UTC"),
              at("2024-03-05T00:00:00Z"));
}

}  // namespace
}  // namespace dravel::platform
