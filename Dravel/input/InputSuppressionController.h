#pragma once

#include "Platform/events/Events.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>

namespace dravel {

// Recognises the program's own synthetic input: by the per-process marker in
// the event's source user data, and by counting announced key-downs for
// 1.0 s. One instance, shared by the input monitor and the inserter. The
// window is measured on the clock's monotonic reading.
class InputSuppressionController {
public:
    static constexpr platform::Duration window = std::chrono::seconds(1);

    // `logger` is the "com.dravel.app" logger.
    InputSuppressionController(const platform::Clock& clock, platform::Logger logger);

    void registerSyntheticInsertion(long expectedKeyDownCount);
    bool isSynthetic(const platform::Event& event) const;
    bool consumeExpectedSyntheticKeyDown();

    // A random number in 1...INT64_MAX, drawn once per process.
    static std::int64_t syntheticEventMarker();
    static std::int32_t ownProcessIdentifier();

    long remainingKeyDownSuppressions() const { return remaining_; }
    platform::MonotonicTime suppressionExpiry() const { return expiry_; }

private:
    const platform::Clock& clock_;
    platform::Logger logger_;
    long remaining_ = 0;
    platform::MonotonicTime expiry_ = platform::MonotonicTime::min();
};

}  // namespace dravel
