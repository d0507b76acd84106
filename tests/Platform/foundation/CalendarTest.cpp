#include "Platform/foundation/Calendar.h"
#include "Platform/foundation/NumberFormatting.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace dravel::platform {
namespace {

WallTime isoTime(std::string_view iso) { return *parseISO8601(iso); }

TEST(CalendarTest, AddsComponentsWithoutWrapping) {
    const Calendar newYork("gregorian", "America/New_York", "en_US");
    struct Case {
        const char* from;
        Calendar::Component component;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"2026-01-31T12:00:00-05:00", Calendar::Component::month, 1, "2026-02-28T17:00:00Z"},
        {"2026-12-31T12:00:00-05:00", Calendar::Component::day, 1, "2027-01-01T17:00:00Z"},
        {"2024-02-29T12:00:00-05:00", Calendar::Component::year, 1, "2025-02-28T17:00:00Z"},
        {"2026-03-06T12:00:00-05:00", Calendar::Component::weekOfYear, -2, "2026-02-20T17:00:00Z"},
        // Across the start of daylight saving time the wall-clock time stays.
        {"2026-03-07T12:00:00-05:00", Calendar::Component::day, 1, "2026-03-08T16:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto result = newYork.adding(c.component, c.value, isoTime(c.from));
        ASSERT_TRUE(result.has_value()) << c.from;
        EXPECT_EQ(formatISO8601(*result), c.expected) << c.from;
    }
}

TEST(CalendarTest, SettingTimeStaysOnTheDayInItsTimeZone) {
    const Calendar newYork("gregorian", "America/New_York", "en_US");
    const WallTime lateFriday = isoTime("2026-03-07T03:30:00Z");  // 22:30 on Friday in New York
    EXPECT_EQ(formatISO8601(*newYork.settingTime(12, 0, 0, lateFriday)), "2026-03-06T17:00:00Z");
    EXPECT_EQ(formatISO8601(*newYork.settingTime(0, 0, 0, lateFriday)), "2026-03-06T05:00:00Z");
    // 02:30 does not exist on 8 March 2026 there: the next valid moment.
    EXPECT_EQ(formatISO8601(*newYork.settingTime(2, 30, 0, isoTime("2026-03-08T15:00:00Z"))), "2026-03-08T07:00:00Z");
    EXPECT_FALSE(newYork.settingTime(24, 0, 0, lateFriday).has_value());
    EXPECT_EQ(newYork.weekday(lateFriday), 6);
    EXPECT_EQ(Calendar("gregorian", "Asia/Tokyo", "ja_JP").weekday(lateFriday), 7);
}

TEST(CalendarTest, ResultsBeyondTheRangeOfDatesAreNone) {
    // Far offsets used to wrap around into dates centuries away.
    const WallTime now = isoTime("2026-03-06T12:00:00Z");
    struct Case {
        const char* timeZone;
        Calendar::Component component;
        int value;
    };
    const Case cases[] = {
        {"UTC", Calendar::Component::year, 5000000},
        {"UTC", Calendar::Component::year, -5000000},
        {"UTC", Calendar::Component::year, 237},
        {"UTC", Calendar::Component::day, std::numeric_limits<int>::max()},
        {"UTC", Calendar::Component::day, std::numeric_limits<int>::min() + 1},
        {"Asia/Tokyo", Calendar::Component::month, 12 * 300},
        {"UTC", Calendar::Component::weekOfYear, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        for (const char* system : {"gregorian", "buddhist", "japanese"}) {
            const Calendar calendar(system, c.timeZone, "en_US");
            EXPECT_FALSE(calendar.adding(c.component, c.value, now).has_value()) << system << " " << c.value;
        }
    }
    // ICU's own year and month arithmetic wraps: the largest Islamic offsets
    // used to come out in 2025 and 2027.
    const Case huge[] = {
        {"UTC", Calendar::Component::year, std::numeric_limits<int>::max()},
        {"UTC", Calendar::Component::year, std::numeric_limits<int>::min()},
        {"UTC", Calendar::Component::year, 1000},
        {"UTC", Calendar::Component::month, std::numeric_limits<int>::max()},
        {"Asia/Riyadh", Calendar::Component::month, std::numeric_limits<int>::min()},
        {"UTC", Calendar::Component::day, -250000},
    };
    for (const auto& c : huge) {
        for (const char* system : {"gregorian", "islamic", "islamic-umalqura", "hebrew", "coptic", "chinese"}) {
            const Calendar calendar(system, c.timeZone, "en_US");
            EXPECT_FALSE(calendar.adding(c.component, c.value, now).has_value()) << system << " " << c.value;
        }
    }
    // Up to the edge of the range the answer is still a date.
    const auto edge = Calendar().adding(Calendar::Component::year, 236, now);
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(formatISO8601(*edge), "2262-03-06T12:00:00Z");
    for (const char* system : {"islamic", "islamic-umalqura", "hebrew", "coptic", "chinese"}) {
        const Calendar calendar(system, "UTC", "en_US");
        EXPECT_TRUE(calendar.adding(Calendar::Component::year, 200, now).has_value()) << system;
        EXPECT_TRUE(calendar.adding(Calendar::Component::month, -12 * 300, now).has_value()) << system;
    }
    EXPECT_FALSE(Calendar().settingTime(23, 59, 59, isoTime("2262-04-11T23:00:00Z")).has_value());
}

TEST(CalendarTest, FormatsInItsLocaleAndCalendarSystem) {
    const WallTime time = isoTime("2026-03-06T20:30:00Z");
    EXPECT_EQ(Calendar("gregorian", "America/New_York", "en_US")
                  .format(time, DateFormatStyle::mediumStyle, DateFormatStyle::none),
              "Mar 6, 2026");
    EXPECT_EQ(Calendar("gregorian", "Europe/Berlin", "de_DE")
                  .format(time, DateFormatStyle::none, DateFormatStyle::shortStyle),
              "21:30");
    EXPECT_EQ(Calendar("buddhist", "Asia/Bangkok", "en_US")
                  .format(time, DateFormatStyle::longStyle, DateFormatStyle::none),
              "March 7, 2569 BE");
    EXPECT_EQ(Calendar().format(time, DateFormatStyle::none, DateFormatStyle::none), "");
}

TEST(NumberFormattingTest, FormatsCurrencyForTheLocale) {
    EXPECT_EQ(formatCurrency(1234.5, "EUR", "en_US"), "\u20AC1,234.50");
    EXPECT_EQ(formatCurrency(1234.5, "EUR", "de_DE"), "1.234,50\u00A0\u20AC");
    EXPECT_EQ(formatCurrency(15100, "JPY", "en_US"), "\u00A515,100");
    EXPECT_FALSE(formatCurrency(1, "EURO", "en_US").has_value());
    EXPECT_FALSE(formatCurrency(1, "E$R", "en_US").has_value());
    EXPECT_FALSE(formatCurrency(std::numeric_limits<double>::infinity(), "EUR", "en_US").has_value());
}

}  // namespace
}  // namespace dravel::platform
