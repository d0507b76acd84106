#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

typedef struct _GError GError;

namespace dravel::platform {

// Bounds every AT-SPI request by the messaging time-out in force and turns
// libatspi's errors into `AXError`s. An application that let a request run
// out of time is left alone afterwards (its requests fail at once with
// "cannot complete") until it shows signs of life again: an event from it,
// or one retry once the quiet period has passed. So a hung application costs
// the time-out once, not once per request.
class AtspiCallGuard {
public:
    explicit AtspiCallGuard(Clock& clock) : clock_(clock) {}

    static constexpr Duration quietPeriod = std::chrono::seconds(5);

    // Runs `request(GError**)` against the application on `busName` with a
    // time-out of `seconds`; success or the mapped error.
    template <typename Request>
    AXError run(std::string_view busName, float seconds, Request&& request) {
        if (AXError refused = admit(busName, seconds); refused != AXError::success) return refused;
        ++requests_;
        const MonotonicTime started = clock_.now();
        GError* error = nullptr;
        request(&error);
        return finish(busName, seconds, started, error);
    }

    // The application on `busName` answered or sent an event.
    void noteAlive(std::string_view busName);
    bool isQuarantined(std::string_view busName) const;
    // How many requests have gone to applications so far.
    std::uint64_t requests() const { return requests_; }

private:
    AXError admit(std::string_view busName, float seconds);
    AXError finish(std::string_view busName, float seconds, MonotonicTime started, GError* error);

    Clock& clock_;
    // Bus name -> when it ran out of time.
    std::unordered_map<std::string, MonotonicTime> hung_;
    std::uint64_t requests_ = 0;
};

}  // namespace dravel::platform
