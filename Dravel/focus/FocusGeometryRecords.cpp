#include "Dravel/focus/FocusGeometryRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dravel {

bool rectsEqual(const Rect& a, const Rect& b) {
    if (a.isNull() && b.isNull()) return true;
    return a.standardized() == b.standardized();
}

bool rectsEqual(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || rectsEqual(*a, *b);
}

std::string_view label(CaretGeometryQuality q) {
    switch (q) {
        case CaretGeometryQuality::exact: return "exact";
        case CaretGeometryQuality::derived: return "derived";
        case CaretGeometryQuality::estimated: return "estimated";
        case CaretGeometryQuality::layoutEstimated: return "layout-estimated";
    }
    return "exact";
}

std::optional<std::string> hexString(double red, double green, double blue) {
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return std::nullopt;
    auto byte = [](double c) {
        const double v = std::round(std::clamp(c, 0.0, 1.0) * 255.0);
        return static_cast<unsigned>(v);
    };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", byte(red), byte(green), byte(blue));
    return std::string(buffer);
}

}  // namespace dravel
