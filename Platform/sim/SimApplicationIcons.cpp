#include "Platform/sim/SimApplicationIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dravel::sim {

namespace {

constexpr int kPixels = 64;
constexpr double kScale = 2;

struct RGB {
    double r, g, b;
};

// Coverage of a pixel centre by a rounded rectangle (inset, corner radius),
// with one pixel of soft edge.
double roundedCoverage(double x, double y, double inset, double radius) {
    const double lo = inset, hi = kPixels - inset;
    const double cx = std::clamp(x, lo + radius, hi - radius);
    const double cy = std::clamp(y, lo + radius, hi - radius);
    const double d = std::hypot(x - cx, y - cy) - radius;
    return std::clamp(0.5 - d, 0.0, 1.0);
}

void blend(std::uint8_t* p, RGB c, double a) {
    if (a <= 0) return;
    // Premultiplied "over".
    const double da = p[3] / 255.0;
    const double oa = a + da * (1 - a);
    p[0] = static_cast<std::uint8_t>(std::lround((c.r * a + p[0] / 255.0 * (1 - a)) * 255));
    p[1] = static_cast<std::uint8_t>(std::lround((c.g * a + p[1] / 255.0 * (1 - a)) * 255));
    p[2] = static_cast<std::uint8_t>(std::lround((c.b * a + p[2] / 255.0 * (1 - a)) * 255));
    p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

platform::ApplicationIcon draw(RGB tile, RGB window, bool generic) {
    auto bitmap = std::make_shared<platform::Bitmap>(platform::Bitmap::make(kPixels, kPixels, kScale));
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            std::uint8_t* p = bitmap->pixel(x, y);
            blend(p, tile, roundedCoverage(px, py, 4, 13));
            if (generic) {
                // A lighter inner tile: the outline of an application.
                blend(p, window, roundedCoverage(px, py, 9, 9) * 0.85);
                blend(p, tile, roundedCoverage(px, py, 12, 7));
            } else {
                // A window with a title bar.
                const double w = roundedCoverage(px, py * 1.25 - 6, 14, 4);
                blend(p, window, w * 0.95);
                if (py > 20 && py < 24) blend(p, tile, roundedCoverage(px, 30, 14, 4) * 0.45);
            }
        }
    return bitmap;
}

RGB hue(double h) {
    // A saturated colour of medium lightness for a hue in 0...1.
    const double r = std::clamp(std::abs(h * 6 - 3) - 1, 0.0, 1.0);
    const double g = std::clamp(2 - std::abs(h * 6 - 2), 0.0, 1.0);
    const double b = std::clamp(2 - std::abs(h * 6 - 4), 0.0, 1.0);
    return {0.2 + 0.6 * r, 0.2 + 0.6 * g, 0.2 + 0.6 * b};
}

}  // namespace

platform::ApplicationIcon SimApplicationIcons::iconFor(std::string_view bundleIdentifier) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : bundleIdentifier) hash = (hash ^ c) * 16777619u;
    return draw(hue((hash % 360) / 360.0), RGB{0.97, 0.97, 0.98}, false);
}

platform::ApplicationIcon SimApplicationIcons::generic() {
    static const platform::ApplicationIcon icon = draw(RGB{0.55, 0.57, 0.6}, RGB{0.85, 0.86, 0.88}, true);
    return icon;
}

}  // namespace dravel::sim
