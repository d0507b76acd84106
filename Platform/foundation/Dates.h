#pragma once

// Wall dates on ICU. A wall date is a std::chrono::system_clock::time_point
// (from the injected Clock's wall reading, never read here). Time zones are
// IANA identifiers ("Europe/Berlin", "UTC"); locales are ICU identifiers
// ("en_US", "de_DE", "" for the root locale).

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

using WallTime = std::chrono::system_clock::time_point;

// The dates a WallTime can hold: nanoseconds since 1970 in 64 bits reach
// from 1677-09-21 to 2262-04-11. Every date made from outside data (a parsed
// text, a calendar's answer, a stored number) comes through wallTime(), which
// gives nothing outside that range rather than a wrapped-around date.
template <class Duration>
std::optional<WallTime> wallTime(std::chrono::sys_time<Duration> time) {
    using std::chrono::ceil;
    using std::chrono::floor;
    if (time < ceil<Duration>(WallTime::min()) || time > floor<Duration>(WallTime::max())) return std::nullopt;
    return std::chrono::time_point_cast<WallTime::duration>(time);
}

struct DateError {
    enum class Kind { invalidFormat, unknownTimeZone, outOfRange };
    Kind kind = Kind::invalidFormat;
    std::string input;
    std::string description() const;
};

// A time zone identifier ICU knows ("UTC", "GMT", "Europe/Berlin", ...).
bool isKnownTimeZone(std::string_view identifier);
// The host's time zone identifier (from TZ or /etc/localtime), "UTC" when
// it cannot be told.
std::string hostTimeZoneIdentifier();

// ISO-8601 in UTC: "2024-03-05T14:07:09Z", or with milliseconds
// "2024-03-05T14:07:09.250Z".
std::string formatISO8601(WallTime time, bool fractionalSeconds = false);
// Parses "YYYY-MM-DDTHH:MM:SS" with an optional fraction (any number of
// digits; precision kept to the microsecond) and a zone designator "Z",
// "+HH:MM", "+HHMM" or "+HH". A lower-case "t"/"z" or a space separator is
// accepted too. Anything else is an error.
std::expected<WallTime, DateError> parseISO8601(std::string_view text);

// Locale-aware formatting in the given time zone (an unknown zone formats in
// UTC; check with isKnownTimeZone first where that matters).
// The short time style: "3:04 PM" (en_US), "15:04" (de_DE).
std::string formatShortTime(WallTime time, std::string_view locale, std::string_view timeZone);
// The abbreviated date: "Mar 5, 2024" (en_US), "5. März 2024" (de_DE).
std::string formatAbbreviatedDate(WallTime time, std::string_view locale, std::string_view timeZone);
// Any ICU skeleton ("yMMMd", "jmm", "EEEE"...), best pattern for the locale.
std::string formatWithSkeleton(WallTime time, std::string_view skeleton, std::string_view locale,
                               std::string_view timeZone);
// A fixed ICU pattern ("yyyy-MM-dd HH:mm:ss.SSS"), locale-neutral (POSIX).
std::string formatWithPattern(WallTime time, std::string_view pattern, std::string_view timeZone);

// Calendar arithmetic in the Gregorian calendar of the given zone.
struct DateComponents {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 1 = Sunday ... 7 = Saturday
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};
DateComponents dateComponents(WallTime time, std::string_view timeZone);
// The first moment of the day that contains `time` (not always midnight on
// a day that starts with a daylight-saving change).
WallTime startOfDay(WallTime time, std::string_view timeZone);
// The same wall-clock time `days` calendar days later (or earlier), across
// daylight-saving changes.
WallTime addingDays(WallTime time, int days, std::string_view timeZone);
// Whole calendar days from the day of `from` to the day of `to`.
int calendarDaysBetween(WallTime from, WallTime to, std::string_view timeZone);

// Milliseconds since 1970 (the unit ICU and the stored dates use); the
// reverse gives nothing for a count outside the WallTime range, or for a
// number that is not finite.
std::int64_t millisecondsSince1970(WallTime time);
std::optional<WallTime> fromMillisecondsSince1970(std::int64_t milliseconds);
std::optional<WallTime> fromMillisecondsSince1970(double milliseconds);

}  // namespace dravel::platform
