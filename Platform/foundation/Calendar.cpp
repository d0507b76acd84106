#include "Platform/foundation/Calendar.h"
#include "Platform/foundation/ICUConversions.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dravel::platform {

namespace {

using namespace std::chrono;

using icu_conversions::ustr;

// The locale with the calendar system as its "calendar" keyword.
icu::Locale calendarLocale(const std::string& locale, const std::string& identifier) {
    icu::Locale loc(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    loc.setKeywordValue("calendar", identifier.c_str(), status);
    return loc;
}

using icu_conversions::toUDate;

icu::DateFormat::EStyle icuStyle(DateFormatStyle style) {
    switch (style) {
        case DateFormatStyle::none: return icu::DateFormat::kNone;
        case DateFormatStyle::shortStyle: return icu::DateFormat::kShort;
        case DateFormatStyle::mediumStyle: return icu::DateFormat::kMedium;
        case DateFormatStyle::longStyle: return icu::DateFormat::kLong;
        case DateFormatStyle::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

UCalendarDateFields icuField(Calendar::Component component) {
    switch (component) {
        case Calendar::Component::day: return UCAL_DATE;
        case Calendar::Component::weekOfYear: return UCAL_WEEK_OF_YEAR;
        case Calendar::Component::month: return UCAL_MONTH;
        case Calendar::Component::year: return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// How many of a component the whole range of dates spans, counted with a
// year no shorter than 350 days (a lunar year has 354) of at most 13 months,
// so that in every calendar system an offset beyond it cannot land on a date.
// Such an offset is never handed to ICU: its 32-bit field arithmetic wraps
// (2147483647 Islamic years on from 2026 came out in 2025) or takes seconds.
constexpr std::int64_t kDaysInRange = floor<days>(WallTime::max()).time_since_epoch().count() -
                                      floor<days>(WallTime::min()).time_since_epoch().count() + 1;
constexpr std::int64_t kYearsInRange = kDaysInRange / 350 + 1;

std::int64_t unitsInRange(Calendar::Component component) {
    switch (component) {
        case Calendar::Component::day: return kDaysInRange;
        case Calendar::Component::weekOfYear: return kDaysInRange / 7 + 1;
        case Calendar::Component::month: return 13 * kYearsInRange;
        case Calendar::Component::year: return kYearsInRange;
    }
    return 0;
}

struct CalendarAccess {
    static std::unique_ptr<icu::Calendar> make(const Calendar& c, WallTime time) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
            icu::TimeZone::createTimeZone(ustr(c.timeZone())), calendarLocale(c.locale(), c.identifier()), status));
        if (U_FAILURE(status) || !cal) return nullptr;
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        cal->setTime(toUDate(time), status);
        if (U_FAILURE(status)) return nullptr;
        return cal;
    }

    static std::optional<WallTime> read(icu::Calendar& cal, WallTime original) {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = cal.getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        auto result = fromMillisecondsSince1970(ms);
        if (!result) return std::nullopt;
        // Keep the part below a millisecond that ICU does not carry, where
        // the date has room for it.
        const auto below = original - floor<milliseconds>(original);
        if (*result > WallTime::max() - below) return std::nullopt;
        return *result + below;
    }
};

}  // namespace

Calendar::Calendar(std::string identifier, std::string timeZone, std::string locale)
    : identifier_(std::move(identifier)), timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

int Calendar::weekday(WallTime time) const {
    auto cal = CalendarAccess::make(*this, time);
    if (!cal) return 1;
    UErrorCode status = U_ZERO_ERROR;
    const int day = cal->get(UCAL_DAY_OF_WEEK, status);
    return U_SUCCESS(status) ? day : 1;
}

std::optional<WallTime> Calendar::adding(Component component, int value, WallTime time) const {
    if (std::abs(static_cast<std::int64_t>(value)) > unitsInRange(component)) return std::nullopt;
    auto cal = CalendarAccess::make(*this, time);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(icuField(component), value, status);
    if (U_FAILURE(status)) return std::nullopt;
    return CalendarAccess::read(*cal, time);
}

std::optional<WallTime> Calendar::settingTime(int hour, int minute, int second, WallTime time) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    auto cal = CalendarAccess::make(*this, time);
    if (!cal) return std::nullopt;
    cal->set(UCAL_HOUR_OF_DAY, hour);
    cal->set(UCAL_MINUTE, minute);
    cal->set(UCAL_SECOND, second);
    cal->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromMillisecondsSince1970(ms);
}

std::string Calendar::format(WallTime time, DateFormatStyle dateStyle, DateFormatStyle timeStyle) const {
    if (dateStyle == DateFormatStyle::none && timeStyle == DateFormatStyle::none) return {};
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), calendarLocale(locale_, identifier_)));
    if (!formatter) return {};
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(ustr(timeZone_)));
    icu::UnicodeString out;
    formatter->format(toUDate(time), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace dravel::platform
