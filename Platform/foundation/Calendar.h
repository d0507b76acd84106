#pragma once

// A calendar of a given system ("gregorian", "buddhist", "japanese", ...),
// time zone and locale, for calendar arithmetic and locale-aware formatting
// of wall dates, on ICU. Time zones are IANA identifiers (an unknown one
// behaves as UTC); locales are ICU identifiers ("en_US", "de_DE").

#include "Platform/foundation/Dates.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

// The styles of a formatted date or time; `none` leaves that half out.
enum class DateFormatStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

class Calendar {
public:
    enum class Component { day, weekOfYear, month, year };

    // The Gregorian calendar in UTC with the root locale.
    Calendar() = default;
    Calendar(std::string identifier, std::string timeZone, std::string locale);

    const std::string& identifier() const { return identifier_; }
    const std::string& timeZone() const { return timeZone_; }
    const std::string& locale() const { return locale_; }

    // 1 = Sunday ... 7 = Saturday.
    int weekday(WallTime time) const;
    // `value` of the component added to `time` (larger components carry over,
    // as calendar addition without wrapping does); nothing when the
    // calculation fails or the date lies beyond the range of a WallTime.
    std::optional<WallTime> adding(Component component, int value, WallTime time) const;
    // The given wall-clock time on the day of `time`: a time that a
    // daylight-saving change skips moves to the next valid moment, a repeated
    // one takes its first occurrence.
    std::optional<WallTime> settingTime(int hour, int minute, int second, WallTime time) const;

    // The date and time styles of the locale and calendar, in the calendar's
    // time zone (empty when both styles are `none`).
    std::string format(WallTime time, DateFormatStyle dateStyle, DateFormatStyle timeStyle) const;

private:
    std::string identifier_ = "gregorian";
    std::string timeZone_ = "UTC";
    std::string locale_;
};

}  // namespace dravel::platform
