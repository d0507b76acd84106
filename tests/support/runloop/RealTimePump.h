#pragma once

// For tests whose work really runs on other threads (decoding, HTTP,
// downloads): the run loop runs and the manual clock moves along in small
// steps while real time passes, until the awaited state or a real deadline.

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <functional>

namespace dravel::testing {

// Runs `runLoop` and advances `clock` by 20 ms a step until `done` holds or
// `deadline` of real time has passed; answers `done` at the end.
// `beforeEachCheck` runs before every look at `done` (a UI flush, say).
inline bool pumpUntil(platform::RunLoop& runLoop, platform::ManualClock& clock, const std::function<bool()>& done,
                      std::chrono::seconds deadline, const std::function<void()>& beforeEachCheck = {}) {
    constexpr auto kStep = std::chrono::milliseconds(20);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (beforeEachCheck) beforeEachCheck();
        if (done()) return true;
        runLoop.runUntil(done, kStep);
        clock.advance(kStep);
    }
    if (beforeEachCheck) beforeEachCheck();
    return done();
}

}  // namespace dravel::testing
