#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"
#include "Platform/foundation/Calendar.h"

#include <functional>
#include <string>

namespace dravel {

// Date and time macros: today, tomorrow, now, noon, +3d, -2w, next-fri,
// with the modifiers (iso), (short), (long) and (24h). Formats for the
// locale, calendar and the calendar's time zone.
class DateMacroEvaluator final : public MacroEvaluating {
public:
    DateMacroEvaluator(std::function<platform::WallTime()> now, platform::Calendar calendar, std::string locale)
        : now_(std::move(now)), calendar_(std::move(calendar)), locale_(std::move(locale)) {}

    std::optional<MacroResult> evaluate(std::string_view query) const override;

private:
    enum class DateStyle { iso, shortStyle, medium, longStyle };

    std::optional<std::string> relativeOffset(std::string_view keyword, platform::WallTime now, DateStyle style) const;
    std::optional<std::string> weekday(std::string_view keyword, platform::WallTime now, DateStyle style) const;
    std::string formatDate(platform::WallTime date, DateStyle style) const;
    std::string formatTime(platform::WallTime time, bool twentyFourHour) const;
    platform::Calendar formattingCalendar() const;

    std::function<platform::WallTime()> now_;
    platform::Calendar calendar_;
    std::string locale_;
};

}  // namespace dravel
