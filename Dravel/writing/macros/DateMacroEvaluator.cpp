#include "Dravel/writing/macros/DateMacroEvaluator.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Text.h"

#include <array>
#include <limits>
#include <unordered_map>

namespace dravel {

namespace text = platform::text;
using platform::Calendar;
using platform::WallTime;

namespace {

const std::unordered_map<std::string_view, std::string_view>& keywordAliases() {
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"tdy", "today"},         {"tod", "today"},          {"tody", "today"},         {"2day", "today"},
        {"tmr", "tomorrow"},      {"tmrw", "tomorrow"},      {"tmw", "tomorrow"},       {"tom", "tomorrow"},
        {"tomo", "tomorrow"},     {"tomorow", "tomorrow"},   {"2moro", "tomorrow"},     {"2mrw", "tomorrow"},
        {"yest", "yesterday"},    {"yday", "yesterday"},     {"ystdy", "yesterday"},    {"yesty", "yesterday"},
        {"yesterdy", "yesterday"}, {"rn", "now"},            {"rightnow", "now"},       {"atm", "now"},
        {"midday", "noon"},       {"noontime", "noon"},      {"midnite", "midnight"},   {"dt", "datetime"},
    };
    return table;
}

const std::unordered_map<std::string_view, int>& weekdayNames() {
    static const std::unordered_map<std::string_view, int> table = {
        {"sun", 1}, {"sunday", 1},    {"mon", 2},  {"monday", 2},   {"tue", 3},   {"tues", 3},
        {"tuesday", 3}, {"wed", 4},   {"weds", 4}, {"wednesday", 4}, {"thu", 5},  {"thur", 5},
        {"thurs", 5}, {"thursday", 5}, {"fri", 6}, {"friday", 6},   {"sat", 7},   {"saturday", 7},
    };
    return table;
}

constexpr std::array<std::string_view, 3> kQualifiers = {"next", "this", "last"};

std::string normalizedKeyword(std::string_view phrase) {
    if (auto it = keywordAliases().find(phrase); it != keywordAliases().end()) return std::string(it->second);
    for (std::string_view prefix : kQualifiers) {
        if (!phrase.starts_with(prefix) || phrase.size() <= prefix.size()) continue;
        std::string_view rest = phrase.substr(prefix.size());
        rest.remove_prefix(std::min(rest.find_first_not_of(" -_"), rest.size()));
        if (!rest.empty()) return std::string(prefix) + "-" + std::string(rest);
    }
    return std::string(phrase);
}

}  // namespace

std::optional<MacroResult> DateMacroEvaluator::evaluate(std::string_view query) const {
    const std::string lowered = text::lowercased(query);
    std::string_view phrase = lowered;
    std::string_view modifier;
    if (const std::size_t open = phrase.find('('); open != std::string_view::npos && phrase.ends_with(')')) {
        modifier = phrase.substr(open + 1, phrase.size() - open - 2);
        phrase = phrase.substr(0, open);
    }
    const std::string keyword = normalizedKeyword(phrase);

    DateStyle style = DateStyle::medium;
    if (modifier == "iso") style = DateStyle::iso;
    else if (modifier == "long") style = DateStyle::longStyle;
    else if (modifier == "short") style = DateStyle::shortStyle;
    const bool twentyFourHour = modifier == "24h";

    const WallTime now = now_();
    std::optional<std::string> out = relativeOffset(keyword, now, style);
    if (!out) {
        if (keyword == "today" || keyword == "date") {
            out = formatDate(now, style);
        } else if (keyword == "tomorrow" || keyword == "yesterday") {
            if (auto date = calendar_.adding(Calendar::Component::day, keyword == "tomorrow" ? 1 : -1, now))
                out = formatDate(*date, style);
        } else if (keyword == "now" || keyword == "time") {
            out = formatTime(now, twentyFourHour);
        } else if (keyword == "datetime") {
            out = formattingCalendar().format(now, platform::DateFormatStyle::mediumStyle,
                                              platform::DateFormatStyle::shortStyle);
        } else if (keyword == "noon" || keyword == "midnight") {
            if (auto time = calendar_.settingTime(keyword == "noon" ? 12 : 0, 0, 0, now))
                out = formatTime(*time, twentyFourHour);
        } else {
            out = weekday(keyword, now, style);
        }
    }
    if (!out || out->empty()) return std::nullopt;
    return MacroResult{*out, *out};
}

std::optional<std::string> DateMacroEvaluator::relativeOffset(std::string_view keyword, WallTime now,
                                                              DateStyle style) const {
    if (!keyword.starts_with('+') && !keyword.starts_with('-')) return std::nullopt;
    const int sign = keyword.front() == '-' ? -1 : 1;
    keyword.remove_prefix(1);
    std::size_t digitsEnd = 0;
    while (digitsEnd < keyword.size()) {
        std::size_t next = digitsEnd;
        if (!text::isNumericScalar(text::decodeNext(keyword, next))) break;
        digitsEnd = next;
    }
    const auto number = macro_syntax::parseInteger(keyword.substr(0, digitsEnd));
    // Beyond the calendar's 32-bit fields no date can come out.
    if (!number || *number > std::numeric_limits<int>::max()) return std::nullopt;

    const std::string_view unit = keyword.substr(digitsEnd);
    std::optional<Calendar::Component> component;
    if (unit == "d" || unit == "day" || unit == "days") component = Calendar::Component::day;
    else if (unit == "w" || unit == "wk" || unit == "wks" || unit == "week" || unit == "weeks")
        component = Calendar::Component::weekOfYear;
    else if (unit == "mo" || unit == "month" || unit == "months") component = Calendar::Component::month;
    else if (unit == "y" || unit == "yr" || unit == "yrs" || unit == "year" || unit == "years")
        component = Calendar::Component::year;
    if (!component) return std::nullopt;
    const auto date = calendar_.adding(*component, sign * static_cast<int>(*number), now);
    if (!date) return std::nullopt;
    return formatDate(*date, style);
}

std::optional<std::string> DateMacroEvaluator::weekday(std::string_view keyword, WallTime now,
                                                       DateStyle style) const {
    // Split once at the first "-", leaving out empty pieces.
    std::string_view first;
    std::string_view second;
    const std::size_t dash = keyword.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    first = keyword.substr(0, dash);
    second = keyword.substr(dash + 1);
    if (first.empty()) {
        // A leading "-" does not count as a split: the rest is one piece or
        // splits at its own first "-".
        const std::size_t again = second.find('-');
        if (again == std::string_view::npos || again == 0) return std::nullopt;
        first = second.substr(0, again);
        second = second.substr(again + 1);
    }
    if (first.empty() || second.empty()) return std::nullopt;

    const auto target = weekdayNames().find(second);
    if (target == weekdayNames().end()) return std::nullopt;
    const int today = calendar_.weekday(now);
    const int delta = ((target->second - today) % 7 + 7) % 7;
    int offset = 0;
    if (first == "this") offset = delta;
    else if (first == "next") offset = delta == 0 ? 7 : delta;
    else if (first == "last") offset = delta - 7;
    else return std::nullopt;
    const auto date = calendar_.adding(Calendar::Component::day, offset, now);
    if (!date) return std::nullopt;
    return formatDate(*date, style);
}

std::string DateMacroEvaluator::formatDate(WallTime date, DateStyle style) const {
    using platform::DateFormatStyle;
    switch (style) {
        case DateStyle::iso: return platform::formatWithPattern(date, "yyyy-MM-dd", calendar_.timeZone());
        case DateStyle::shortStyle: return formattingCalendar().format(date, DateFormatStyle::shortStyle, DateFormatStyle::none);
        case DateStyle::medium: return formattingCalendar().format(date, DateFormatStyle::mediumStyle, DateFormatStyle::none);
        case DateStyle::longStyle: return formattingCalendar().format(date, DateFormatStyle::longStyle, DateFormatStyle::none);
    }
    return {};
}

std::string DateMacroEvaluator::formatTime(WallTime time, bool twentyFourHour) const {
    if (twentyFourHour) return platform::formatWithPattern(time, "HH:mm", calendar_.timeZone());
    return formattingCalendar().format(time, platform::DateFormatStyle::none, platform::DateFormatStyle::shortStyle);
}

Calendar DateMacroEvaluator::formattingCalendar() const {
    return Calendar(calendar_.identifier(), calendar_.timeZone(), locale_);
}

}  // namespace dravel
