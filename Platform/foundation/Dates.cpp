#include "Platform/foundation/Dates.h"
#include "Platform/foundation/ICUConversions.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace dravel::platform {

namespace {

using namespace std::chrono;

using icu_conversions::ustr;

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The zone for an identifier; an unknown identifier gives ICU's unknown
// zone, which behaves as UTC.
std::unique_ptr<icu::TimeZone> zone(std::string_view identifier) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(ustr(identifier)));
}

icu::Locale locale(std::string_view identifier) { return icu::Locale(std::string(identifier).c_str()); }

using icu_conversions::toUDate;

std::unique_ptr<icu::Calendar> calendar(WallTime time, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(zone(timeZone).release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return nullptr;
    // A wall time that a daylight-saving change skips resolves to the first
    // moment after the change.
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal->setTime(toUDate(time), status);
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

WallTime fromCalendar(icu::Calendar& cal, WallTime fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = cal.getTime(status);
    if (U_FAILURE(status)) return fallback;
    return fromMillisecondsSince1970(ms).value_or(fallback);
}

std::string format(icu::DateFormat* formatter, WallTime time, std::string_view timeZone) {
    if (!formatter) return {};
    formatter->adoptTimeZone(zone(timeZone).release());
    icu::UnicodeString out;
    formatter->format(toUDate(time), out);
    return utf8(out);
}

bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::string DateError::description() const {
    switch (kind) {
    case Kind::invalidFormat:
        return "\"" + input + "\" is not an ISO 8601 date.";
    case Kind::unknownTimeZone:
        return "\"" + input + "\" is not a known time zone.";
    case Kind::outOfRange:
        return "\"" + input + "\" is out of the supported date range.";
    }
    return "Date error.";
}

std::int64_t millisecondsSince1970(WallTime time) {
    return floor<milliseconds>(time.time_since_epoch()).count();
}

std::optional<WallTime> fromMillisecondsSince1970(std::int64_t ms) { return wallTime(sys_time<milliseconds>(milliseconds(ms))); }

std::optional<WallTime> fromMillisecondsSince1970(double ms) {
    // Compared as doubles first: a count far beyond 64 bits does not convert.
    constexpr auto earliest = static_cast<double>(ceil<milliseconds>(WallTime::min()).time_since_epoch().count());
    constexpr auto latest = static_cast<double>(floor<milliseconds>(WallTime::max()).time_since_epoch().count());
    if (!std::isfinite(ms) || ms < earliest || ms > latest) return std::nullopt;
    return fromMillisecondsSince1970(static_cast<std::int64_t>(std::llround(ms)));
}

bool isKnownTimeZone(std::string_view identifier) {
    if (identifier.empty()) return false;
    icu::UnicodeString canonical;
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(ustr(identifier), canonical, isSystem, status);
    return U_SUCCESS(status) && canonical != icu::UnicodeString(u"Etc/Unknown");
}

std::string hostTimeZoneIdentifier() {
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host) return "UTC";
    icu::UnicodeString id;
    host->getID(id);
    const std::string s = utf8(id);
    return s.empty() || s == "Etc/Unknown" ? "UTC" : s;
}

std::string formatISO8601(WallTime time, bool fractionalSeconds) {
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> hms(ms - day);
    char buffer[40];
    if (fractionalSeconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                      static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()));
    }
    return buffer;
}

std::expected<WallTime, DateError> parseISO8601(std::string_view text) {
    const auto invalid = [&] { return std::unexpected(DateError{DateError::Kind::invalidFormat, std::string(text)}); };
    int y, mo, d, h, mi, s;
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return invalid();
    }
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return invalid();
    std::size_t i = 19;
    microseconds fraction{0};
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        const std::size_t start = i;
        long long micros = 0;
        int kept = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (kept < 6) {
                micros = micros * 10 + (text[i] - '0');
                ++kept;
            }
            ++i;
        }
        if (i == start) return invalid();
        while (kept < 6) {
            micros *= 10;
            ++kept;
        }
        fraction = microseconds(micros);
    }
    minutes offset{0};
    if (i >= text.size()) return invalid();  // a zone designator is required
    if (text[i] == 'Z' || text[i] == 'z') {
        ++i;
    } else if (text[i] == '+' || text[i] == '-') {
        const int sign = text[i] == '-' ? -1 : 1;
        ++i;
        int oh = 0, om = 0;
        if (!digits(text, i, 2, oh)) return invalid();
        i += 2;
        if (i < text.size()) {
            if (text[i] == ':') ++i;
            if (!digits(text, i, 2, om)) return invalid();
            i += 2;
        }
        if (oh > 23 || om > 59) return invalid();
        offset = minutes(sign * (oh * 60 + om));
    } else {
        return invalid();
    }
    if (i != text.size()) return invalid();
    const sys_days dayPoint(ymd);
    const auto local = dayPoint + hours(h) + minutes(mi) + seconds(s) + fraction;
    if (auto time = wallTime(local - offset)) return *time;
    return std::unexpected(DateError{DateError::Kind::outOfRange, std::string(text)});
}

std::string formatShortTime(WallTime time, std::string_view localeId, std::string_view timeZone) {
    std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale(localeId)));
    return format(f.get(), time, timeZone);
}

std::string formatAbbreviatedDate(WallTime time, std::string_view localeId, std::string_view timeZone) {
    return formatWithSkeleton(time, "yMMMd", localeId, timeZone);
}

std::string formatWithSkeleton(WallTime time, std::string_view skeleton, std::string_view localeId,
                               std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc = locale(localeId);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status)) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(ustr(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat formatter(pattern, loc, status);
    if (U_FAILURE(status)) return {};
    return format(&formatter, time, timeZone);
}

std::string formatWithPattern(WallTime time, std::string_view pattern, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(ustr(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    return format(&formatter, time, timeZone);
}

DateComponents dateComponents(WallTime time, std::string_view timeZone) {
    DateComponents c;
    auto cal = calendar(time, timeZone);
    if (!cal) return c;
    UErrorCode status = U_ZERO_ERROR;
    c.year = cal->get(UCAL_EXTENDED_YEAR, status);
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.millisecond = cal->get(UCAL_MILLISECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    return c;
}

WallTime startOfDay(WallTime time, std::string_view timeZone) {
    auto cal = calendar(time, timeZone);
    if (!cal) return time;
    UErrorCode status = U_ZERO_ERROR;
    const int y = cal->get(UCAL_EXTENDED_YEAR, status);
    const int m = cal->get(UCAL_MONTH, status);
    const int d = cal->get(UCAL_DATE, status);
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, y);
    cal->set(UCAL_MONTH, m);
    cal->set(UCAL_DATE, d);
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    return fromCalendar(*cal, time);
}

WallTime addingDays(WallTime time, int days, std::string_view timeZone) {
    auto cal = calendar(time, timeZone);
    if (!cal) return time;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return time;
    // Keep the part below a millisecond that ICU does not carry; a day
    // beyond the range of dates leaves the date as it was.
    const auto below = time - floor<milliseconds>(time);
    const auto moved = fromMillisecondsSince1970(cal->getTime(status));
    if (U_FAILURE(status) || !moved || *moved > WallTime::max() - below) return time;
    return *moved + below;
}

int calendarDaysBetween(WallTime from, WallTime to, std::string_view timeZone) {
    const WallTime a = startOfDay(from, timeZone);
    const WallTime b = startOfDay(to, timeZone);
    auto cal = calendar(a, timeZone);
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int diff = cal->fieldDifference(toUDate(b), UCAL_DATE, status);
    return U_SUCCESS(status) ? diff : 0;
}

}  // namespace dravel::platform
