#pragma once

#include "Platform/runloop/Clock.h"

#include <chrono>
#include <optional>

namespace dravel {

// A minimum time between two attempts of a slow probe. Measured on the
// monotonic clock, so a wall clock set back cannot hold probes back.
struct RetryPacing {
    platform::Duration interval{0};
    std::optional<platform::MonotonicTime> lastAttemptAt;

    bool allowsAttempt(platform::MonotonicTime at) const { return !lastAttemptAt || at - *lastAttemptAt >= interval; }
    void recordAttempt(platform::MonotonicTime at) { lastAttemptAt = at; }
    friend bool operator==(const RetryPacing&, const RetryPacing&) = default;
};

// A cap on the attempts of a probe for one field.
struct RetryBudget {
    int maximumAttempts = 0;
    int attempts = 0;

    bool allowsAttempt() const { return attempts < maximumAttempts; }
    void recordAttempt() { ++attempts; }
    friend bool operator==(const RetryBudget&, const RetryBudget&) = default;
};

}  // namespace dravel
