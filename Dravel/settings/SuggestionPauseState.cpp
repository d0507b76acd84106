#include "Dravel/settings/SuggestionPauseState.h"

#include "Platform/foundation/Dates.h"

#include <chrono>
#include <cmath>

namespace dravel {
namespace {

constexpr double kReferenceDateSince1970 = 978307200.0;  // 2001-01-01T00:00:00Z

}  // namespace

double secondsSinceReferenceDate(platform::WallTime time) {
    const auto since1970 = std::chrono::duration<double>(time.time_since_epoch()).count();
    return since1970 - kReferenceDateSince1970;
}

platform::WallTime wallTime(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    // A stored date beyond the dates a WallTime holds (a settings file edited
    // by hand) stands for the first or last of them rather than wrapping round.
    if (auto time = platform::fromMillisecondsSince1970((seconds + kReferenceDateSince1970) * 1000.0)) return *time;
    return seconds > 0 ? platform::WallTime::max() : platform::WallTime::min();
}

std::string PauseStateDecodingError::description() const {
    switch (kind) {
        case Kind::notAnObject: return "Expected to decode a dictionary but found something else.";
        case Kind::wrongNumberOfKeys: return "Invalid number of keys found, expected one.";
        case Kind::invalidPayload: return "The pause's value has the wrong shape.";
    }
    return "The pause's value has the wrong shape.";
}

bool SuggestionPauseState::isInForce(platform::WallTime now) const {
    return indefinite_ || until_ > secondsSinceReferenceDate(now);
}

bool isPauseInForce(const std::optional<SuggestionPauseState>& pause, platform::WallTime now) {
    return pause && pause->isInForce(now);
}

platform::WallTime startOfTomorrow(platform::WallTime now, const SuggestionCalendar& calendar) {
    const auto midnight = platform::startOfDay(now, calendar.timeZone);
    return platform::addingDays(midnight, 1, calendar.timeZone);
}

std::optional<std::string> SuggestionPauseState::statusText(platform::WallTime now,
                                                            const SuggestionCalendar& calendar) const {
    const double nowSeconds = secondsSinceReferenceDate(now);
    if (!indefinite_ && !(until_ > nowSeconds)) return std::nullopt;
    if (indefinite_) return "Paused until enabled";
    const platform::WallTime end = wallTime(until_);
    if (until_ == secondsSinceReferenceDate(startOfTomorrow(now, calendar))) return "Paused until tomorrow";
    const auto endDay = platform::dateComponents(end, calendar.timeZone);
    const auto nowDay = platform::dateComponents(now, calendar.timeZone);
    if (endDay.year == nowDay.year && endDay.month == nowDay.month && endDay.day == nowDay.day) {
        return "Paused until " + platform::formatShortTime(end, calendar.locale, calendar.timeZone);
    }
    return "Paused until " + platform::formatWithSkeleton(end, "yMMMdjmm", calendar.locale, calendar.timeZone);
}

nlohmann::json SuggestionPauseState::toJSON() const {
    if (indefinite_) return nlohmann::json{{"indefinitely", nlohmann::json::object()}};
    return nlohmann::json{{"until", nlohmann::json{{"_0", until_}}}};
}

std::string SuggestionPauseState::encoded() const { return toJSON().dump(); }

std::expected<SuggestionPauseState, PauseStateDecodingError> SuggestionPauseState::fromJSON(const nlohmann::json& json) {
    using Error = PauseStateDecodingError;
    if (!json.is_object()) return std::unexpected(Error{Error::Kind::notAnObject});
    const auto until = json.find("until");
    const auto indefinitely = json.find("indefinitely");
    const int known = (until != json.end() ? 1 : 0) + (indefinitely != json.end() ? 1 : 0);
    if (known != 1) return std::unexpected(Error{Error::Kind::wrongNumberOfKeys});
    if (indefinitely != json.end()) {
        if (!indefinitely->is_object()) return std::unexpected(Error{Error::Kind::invalidPayload});
        return SuggestionPauseState::indefinitely();
    }
    if (!until->is_object()) return std::unexpected(Error{Error::Kind::invalidPayload});
    const auto seconds = until->find("_0");
    if (seconds == until->end() || !seconds->is_number()) return std::unexpected(Error{Error::Kind::invalidPayload});
    const double value = seconds->get<double>();
    if (!std::isfinite(value)) return std::unexpected(Error{Error::Kind::invalidPayload});
    return SuggestionPauseState::until(value);
}

std::expected<SuggestionPauseState, PauseStateDecodingError> SuggestionPauseState::decode(std::string_view bytes) {
    auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::unexpected(PauseStateDecodingError{PauseStateDecodingError::Kind::notAnObject});
    return fromJSON(json);
}

std::string_view title(SuggestionPauseDuration duration) {
    switch (duration) {
        case SuggestionPauseDuration::fifteenMinutes: return "Pause for 15 Minutes";
        case SuggestionPauseDuration::thirtyMinutes: return "Pause for 30 Minutes";
        case SuggestionPauseDuration::oneHour: return "Pause for 1 Hour";
        case SuggestionPauseDuration::untilTomorrow: return "Pause Until Tomorrow";
        case SuggestionPauseDuration::indefinitely: return "Pause Until I Turn It Back On";
    }
    return "";
}

SuggestionPauseState pauseState(SuggestionPauseDuration duration, platform::WallTime now,
                                const SuggestionCalendar& calendar) {
    const double nowSeconds = secondsSinceReferenceDate(now);
    switch (duration) {
        case SuggestionPauseDuration::fifteenMinutes: return SuggestionPauseState::until(nowSeconds + 900);
        case SuggestionPauseDuration::thirtyMinutes: return SuggestionPauseState::until(nowSeconds + 1800);
        case SuggestionPauseDuration::oneHour: return SuggestionPauseState::until(nowSeconds + 3600);
        case SuggestionPauseDuration::untilTomorrow:
            return SuggestionPauseState::until(secondsSinceReferenceDate(startOfTomorrow(now, calendar)));
        case SuggestionPauseDuration::indefinitely: return SuggestionPauseState::indefinitely();
    }
    return SuggestionPauseState::indefinitely();
}

}  // namespace dravel
