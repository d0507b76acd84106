#include "Dravel/ui/controls/TickMarkSlider.h"

#include "Platform/ui/Views.h"

#include <algorithm>
#include <cmath>

namespace dravel::ui {

using namespace platform::ui;

namespace {
// More ticks than this are not drawn one by one; the knob still snaps.
constexpr std::int64_t maxDrawnTicks = 10000;
}  // namespace

std::int64_t TickMarkSlider::tickCount(double lower, double upper, double step) {
    if (!(step > 0)) return 2;
    const double intervals = std::round((upper - lower) / step);  // halves away from zero
    if (!std::isfinite(intervals) || std::abs(intervals) >= 9.2e18) return 2;
    return static_cast<std::int64_t>(intervals) + 1;
}

std::vector<double> TickMarkSlider::tickValues(double lower, double upper, double step) {
    const std::int64_t count = tickCount(lower, upper, step);
    if (count < 2 || count > maxDrawnTicks) return {lower};
    std::vector<double> ticks;
    ticks.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i + 1 < count; ++i)
        ticks.push_back(lower + (upper - lower) * static_cast<double>(i) / static_cast<double>(count - 1));
    ticks.push_back(upper);
    return ticks;
}

double TickMarkSlider::nearestTick(double v, double lower, double upper, double step) {
    const std::int64_t count = tickCount(lower, upper, step);
    if (count < 2 || !(upper > lower)) return lower;
    const double fraction = std::clamp((v - lower) / (upper - lower), 0.0, 1.0);
    const double index = std::round(fraction * static_cast<double>(count - 1));
    if (index >= static_cast<double>(count - 1)) return upper;
    return lower + (upper - lower) * index / static_cast<double>(count - 1);
}

Node TickMarkSlider::body() const {
    const double lo = lower, hi = upper, st = step;
    const std::int64_t count = tickCount(lo, hi, st);
    // The knob stops on the ticks only: the slider's own step is the distance
    // between neighbouring ticks, and what it writes is snapped to a tick.
    const double tickSpacing = count >= 2 && hi > lo ? (hi - lo) / static_cast<double>(count - 1) : 0;
    Binding<double> snapped{value.get, [set = value.set, lo, hi, st](const double& v) {
                                if (set) set(nearestTick(v, lo, hi, st));
                            }};
    return Slider(std::move(snapped), lo, hi, tickSpacing, tickValues(lo, hi, st))
        .controlSize(ControlSize::small);
}

}  // namespace dravel::ui
