#pragma once

#include "Platform/ui/AnyValue.h"
#include "Platform/ui/Node.h"

#include <cstdint>
#include <vector>

namespace dravel::ui {

// A small horizontal slider with tick marks below the bar whose knob stops
// only on the ticks, editing one number through a two-way binding. The ticks
// are spread evenly over the range, so a step that does not divide the range
// gives ticks at equal fractions of it, not at multiples of the step. The
// slider keeps its identity when its range or step changes, and a change of
// the bound value from elsewhere moves the knob.
struct TickMarkSlider {
    platform::ui::Binding<double> value;
    double lower = 0;
    double upper = 1;
    double step = 0;

    platform::ui::Node body() const;

    // The number of ticks: 2 for a step that is not above 0 (or not a
    // number), else the range over the step rounded half away from zero, plus
    // one. A range whose count does not fit a 64-bit integer also gets 2.
    static std::int64_t tickCount(double lower, double upper, double step);
    // The tick values, evenly spread from `lower` to `upper` (the last one
    // is `upper` itself).
    static std::vector<double> tickValues(double lower, double upper, double step);
    // The tick nearest to `v` (the knob's resting place for a drag to `v`).
    static double nearestTick(double v, double lower, double upper, double step);
};

}  // namespace dravel::ui
