#pragma once

#include "Platform/runloop/Clock.h"

#include <nlohmann/json.hpp>

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The user's calendar for pauses: locale (ICU id such as "en_US") and time
// zone (IANA id). The composition root builds it from the environment.
struct SuggestionCalendar {
    std::string locale = "en_US";
    std::string timeZone = "UTC";
    friend bool operator==(const SuggestionCalendar&, const SuggestionCalendar&) = default;
};

// Instants as the stored form holds them: seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(platform::WallTime time);
platform::WallTime wallTime(double secondsSinceReferenceDate);

struct PauseStateDecodingError {
    enum class Kind { notAnObject, wrongNumberOfKeys, invalidPayload };
    Kind kind = Kind::invalidPayload;
    std::string description() const;
};

// A temporary pause: until an instant, or until the user turns suggestions
// back on.
class SuggestionPauseState {
public:
    static SuggestionPauseState until(double secondsSinceReferenceDate) {
        return SuggestionPauseState(false, secondsSinceReferenceDate);
    }
    static SuggestionPauseState until(platform::WallTime end) { return until(secondsSinceReferenceDate(end)); }
    static SuggestionPauseState indefinitely() { return SuggestionPauseState(true, 0); }

    bool isIndefinite() const { return indefinite_; }
    bool isUntil() const { return !indefinite_; }
    // The end of an `until` pause (seconds since 2001); absent for indefinitely.
    std::optional<double> untilSeconds() const {
        return indefinite_ ? std::nullopt : std::optional<double>(until_);
    }

    // In force at `now`: indefinitely, or an end strictly later than now.
    bool isInForce(platform::WallTime now) const;

    // Absent for an ended pause; "Paused until enabled", "Paused until
    // tomorrow", or "Paused until " with the time (same day) or the
    // abbreviated date and time.
    std::optional<std::string> statusText(platform::WallTime now, const SuggestionCalendar& calendar) const;

    // {"until":{"_0":<seconds>}} or {"indefinitely":{}}.
    nlohmann::json toJSON() const;
    std::string encoded() const;
    static std::expected<SuggestionPauseState, PauseStateDecodingError> fromJSON(const nlohmann::json& json);
    static std::expected<SuggestionPauseState, PauseStateDecodingError> decode(std::string_view bytes);

    friend bool operator==(const SuggestionPauseState& a, const SuggestionPauseState& b) {
        if (a.indefinite_ != b.indefinite_) return false;
        return a.indefinite_ || a.until_ == b.until_;
    }

private:
    SuggestionPauseState(bool indefinite, double until) : indefinite_(indefinite), until_(until) {}
    bool indefinite_;
    double until_;
};

// True when an optional pause is in force at `now` (absent: never).
bool isPauseInForce(const std::optional<SuggestionPauseState>& pause, platform::WallTime now);

// The pause durations the menu offers, in menu order.
enum class SuggestionPauseDuration { fifteenMinutes, thirtyMinutes, oneHour, untilTomorrow, indefinitely };
inline constexpr std::array kAllSuggestionPauseDurations{
    SuggestionPauseDuration::fifteenMinutes, SuggestionPauseDuration::thirtyMinutes, SuggestionPauseDuration::oneHour,
    SuggestionPauseDuration::untilTomorrow, SuggestionPauseDuration::indefinitely};

std::string_view title(SuggestionPauseDuration duration);
// The pause a duration makes when chosen at `now`.
SuggestionPauseState pauseState(SuggestionPauseDuration duration, platform::WallTime now,
                                const SuggestionCalendar& calendar);

// The start of the next calendar day after the day that contains `now`.
platform::WallTime startOfTomorrow(platform::WallTime now, const SuggestionCalendar& calendar);

}  // namespace dravel
