#include "Dravel/onboarding/permissions/PermissionOverlayLaunchAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravel {

using platform::Rect;

PermissionOverlayLaunchAnimation::State PermissionOverlayLaunchAnimation::state(platform::MonotonicTime now) const {
    double t = platform::secondsOf(now - startTime);
    if (!(t >= 0)) t = 0;
    else if (!(t < duration)) return State{true, 1, toFrame};
    constexpr double omega = 2 * std::numbers::pi / duration;
    const double p = std::clamp(1 - (1 + omega * t) * std::exp(-omega * t), 0.0, 1.0);
    return State{false, startAlpha + (1 - startAlpha) * p, interpolatedFrame(p)};
}

Rect PermissionOverlayLaunchAnimation::interpolatedFrame(double p) const {
    const double ax = fromFrame.midX(), ay = fromFrame.midY();
    const double bx = toFrame.midX(), by = toFrame.midY();
    const double lift = std::clamp(0.18 * std::hypot(bx - ax, by - ay), 44.0, 140.0);
    const double cx = (ax + bx) * 0.5, cy = std::max(ay, by) + lift;
    const double q = 1 - p;
    const double x = q * q * ax + 2 * p * q * cx + p * p * bx;
    const double y = q * q * ay + 2 * p * q * cy + p * p * by;
    const double w = fromFrame.width() + p * (toFrame.width() - fromFrame.width());
    const double h = fromFrame.height() + p * (toFrame.height() - fromFrame.height());
    return Rect(x - w / 2, y - h / 2, w, h);
}

}  // namespace dravel
