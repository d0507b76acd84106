#pragma once

// A small chart with a title: one time series as a filled area under a
// line, with the current value. Points of one segment are joined; points of
// different segments are not, so a missing reading leaves a gap.

#include "Platform/runloop/Clock.h"
#include "Platform/ui/Node.h"

#include <string>
#include <vector>

namespace dravel {

struct MetricSparkline {
    struct Point {
        std::string id;
        platform::WallTime date;
        double value = 0;
        int segment = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    std::string title;
    std::vector<Point> points;
    double yDomainUpper = 100;
    platform::ui::Color tint;
    std::string valueLabel;
    std::string emptyMessage;

    static constexpr double kChartHeight = 110;

    platform::ui::Node body() const;
};

}  // namespace dravel
