#pragma once

#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace dravel {

// Reuses one walk of a field's subtree for a short window within one focus
// session. Measured on the monotonic clock.
template <typename Value>
class FocusSessionWalkThrottle {
public:
    struct Walk {
        std::uint64_t focusChangeSequence = 0;
        platform::MonotonicTime walkedAt;
        Value value;
    };

    static constexpr platform::Duration reuseWindow = std::chrono::milliseconds(100);

    // The walk of this session younger than the window, or a fresh one.
    const Value& value(std::uint64_t sequence, platform::MonotonicTime now, const std::function<Value()>& walk) {
        if (lastWalk && lastWalk->focusChangeSequence == sequence && now - lastWalk->walkedAt < reuseWindow &&
            now >= lastWalk->walkedAt) {
            return lastWalk->value;
        }
        lastWalk = Walk{sequence, now, walk()};
        return lastWalk->value;
    }

    void reset() { lastWalk.reset(); }

    std::optional<Walk> lastWalk;
};

}  // namespace dravel
