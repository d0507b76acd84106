#pragma once

#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <optional>

namespace dravel {

// Who needs the accept tap and where it stands: intercepting while a reason
// holds it, then lingering until the user has stopped typing for 2.0 s, then
// parked (disabled) for 10.0 s, then removed. Pure: transitions take their
// facts as arguments and return what the input monitor must do.
struct AcceptTapLifecycle {
    static constexpr platform::Duration lingerDuration = std::chrono::seconds(2);
    static constexpr platform::Duration parkDuration = std::chrono::seconds(10);

    struct Reasons {
        std::int64_t rawValue = 0;
        static constexpr Reasons suggestion() { return {1}; }
        static constexpr Reasons inlineCommand() { return {2}; }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool contains(Reasons r) const { return (rawValue & r.rawValue) == r.rawValue; }
        constexpr void insert(Reasons r) { rawValue |= r.rawValue; }
        constexpr void remove(Reasons r) { rawValue &= ~r.rawValue; }
        friend constexpr bool operator==(Reasons, Reasons) = default;
    };

    struct Phase {
        enum class Kind { lingering, parked, absent, intercepting };
        Kind kind = Kind::absent;
        std::uint64_t generation = 0;  // lingering and parked
        bool tapEnabled = false;       // lingering

        static constexpr Phase lingering(std::uint64_t g, bool enabled) { return {Kind::lingering, g, enabled}; }
        static constexpr Phase parked(std::uint64_t g) { return {Kind::parked, g, false}; }
        static constexpr Phase absent() { return {}; }
        static constexpr Phase intercepting() { return {Kind::intercepting, 0, false}; }
        friend constexpr bool operator==(Phase, Phase) = default;
    };

    struct Effect {
        enum class Kind { intercept, lingerCheck, park, nothing, invalidate };
        Kind kind = Kind::nothing;
        bool flag = false;             // intercept: reenableParkedTap; park: disableTap
        std::uint64_t generation = 0;  // lingerCheck, park
        platform::Duration delay{};    // lingerCheck: after; park: removeAfter

        static constexpr Effect intercept(bool reenableParkedTap) { return {Kind::intercept, reenableParkedTap, 0, {}}; }
        static constexpr Effect lingerCheck(std::uint64_t g, platform::Duration after) {
            return {Kind::lingerCheck, false, g, after};
        }
        static constexpr Effect park(bool disableTap, std::uint64_t g, platform::Duration removeAfter) {
            return {Kind::park, disableTap, g, removeAfter};
        }
        static constexpr Effect nothing() { return {}; }
        static constexpr Effect invalidate() { return {Kind::invalidate, false, 0, {}}; }
        friend constexpr bool operator==(Effect, Effect) = default;
    };

    Reasons reasons;
    Phase phase;
    std::uint64_t generation = 0;

    Effect setReason(Reasons reason, bool active, bool permissionGranted);
    // `lastKeyDown` and `now` are readings of the monotonic clock.
    Effect lingerExpired(std::uint64_t generation, bool permissionGranted,
                         std::optional<platform::MonotonicTime> lastKeyDown, platform::MonotonicTime now);
    Effect parkExpired(std::uint64_t generation, bool permissionGranted);

    friend constexpr bool operator==(const AcceptTapLifecycle&, const AcceptTapLifecycle&) = default;
};

}  // namespace dravel
