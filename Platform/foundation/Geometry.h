#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace dravel::platform {

// Points, sizes and rectangles in points (CGFloat-style doubles). Whether y
// grows down (Accessibility and Quartz, origin at the top left of the primary
// display) or up (AppKit, origin at its bottom left) is the caller's to know;
// the conversions live with the screens.
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }

    // A rectangle with a negative size is normalised first, as CGRect does.
    Rect standardized() const { return Rect(minX(), minY(), width(), height()); }
    bool isEmpty() const { return size.width == 0 || size.height == 0 || isNull(); }
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isFinite() const {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
               std::isfinite(size.height);
    }

    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const {
        return !r.isNull() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }
    bool intersects(const Rect& r) const { return !intersection(r).isNull(); }

    // The null rectangle when the two do not overlap (touching edges give an
    // empty but non-null rectangle, as CGRectIntersection does).
    Rect intersection(const Rect& r) const {
        const double x0 = std::max(minX(), r.minX());
        const double y0 = std::max(minY(), r.minY());
        const double x1 = std::min(maxX(), r.maxX());
        const double y1 = std::min(maxY(), r.maxY());
        if (x1 < x0 || y1 < y0 || isNull() || r.isNull()) return null();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    Rect united(const Rect& r) const {
        if (isNull()) return r;
        if (r.isNull()) return *this;
        const double x0 = std::min(minX(), r.minX());
        const double y0 = std::min(minY(), r.minY());
        return Rect(x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0);
    }
    Rect insetBy(double dx, double dy) const {
        Rect s = standardized();
        return Rect(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }

    static Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }
    static constexpr Rect zero() { return Rect(); }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A UTF-16 range (location, length), as the Accessibility API and text layout
// report them.
struct TextRange {
    long location = 0;
    long length = 0;
    long end() const { return location + length; }
    bool contains(long index) const { return index >= location && index < end(); }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace dravel::platform
