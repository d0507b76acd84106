#pragma once

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Clock.h"

namespace dravel {

// The guidance card's flight out of the pressed button: a critically damped
// spring along an upward-bowed curve from the button's frame to the card's.
struct PermissionOverlayLaunchAnimation {
    static constexpr double duration = 0.72;  // seconds
    static constexpr double startAlpha = 0.9;

    platform::MonotonicTime startTime;
    platform::Rect fromFrame;
    platform::Rect toFrame;  // its origin follows the settings window in flight

    struct State {
        bool finished = false;
        double alpha = 1;
        platform::Rect frame;
        friend bool operator==(const State&, const State&) = default;
    };

    // Finished with `toFrame` from `duration` on; else the alpha and frame at
    // `now` (times before the start count as the start).
    State state(platform::MonotonicTime now) const;
    // The frame on the path for an eased progress in [0, 1].
    platform::Rect interpolatedFrame(double progress) const;

    friend bool operator==(const PermissionOverlayLaunchAnimation&, const PermissionOverlayLaunchAnimation&) = default;
};

}  // namespace dravel
