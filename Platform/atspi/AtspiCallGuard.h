#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

typedef struct _GError GError;
typedef struct DBusPendingCall DBusPendingCall;

namespace dravel::platform {

// Bounds every AT-SPI request by the messaging time-out in force and turns
// libatspi's errors into `AXError`s. An application that let a request run
// out of time is left alone afterwards (its requests fail at once with
// "cannot complete") until it shows signs of life again: an event from it,
// its answer to a ping sent without waiting as it ran out of time (an
// application only busy for a moment, as a browser opening a page or an
// office suite opening a document, answers it as soon as it can), or an
// answer to one retry once a quiet period has passed. The first quiet period
// is short (an application busy for a moment, as with a window that takes the
// focus, is asked again soon); each retry that runs out of time as well
// doubles it, up to `quietPeriod`. So a hung application costs the time-out a
// few times, then once per quiet period, not once per request, and a busy
// one no longer than it is busy.
class AtspiCallGuard {
public:
    explicit AtspiCallGuard(Clock& clock) : clock_(clock) {}
    ~AtspiCallGuard();
    AtspiCallGuard(const AtspiCallGuard&) = delete;
    AtspiCallGuard& operator=(const AtspiCallGuard&) = delete;

    static constexpr Duration firstQuietPeriod = std::chrono::milliseconds(200);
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

    // Asks the application on `busName` to answer as soon as it can.
    void ping(const std::string& busName);
    static void answered(DBusPendingCall* call, void* ping);

    Clock& clock_;
    // An application that ran out of time: when it last did, how long it is
    // left alone from then, and whether a retry has gone to it since.
    struct Quiet {
        MonotonicTime since;
        Duration length = firstQuietPeriod;
        bool retrying = false;
    };
    // Bus name -> its quiet period.
    std::unordered_map<std::string, Quiet> hung_;
    std::uint64_t requests_ = 0;
    // Bus name -> the ping it has yet to answer.
    std::unordered_map<std::string, DBusPendingCall*> pings_;
};

}  // namespace dravel::platform
