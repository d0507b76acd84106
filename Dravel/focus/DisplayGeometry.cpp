#include "Dravel/focus/DisplayGeometry.h"

namespace dravel {

namespace {
double area(const Rect& r) { return r.isNull() ? 0 : r.width() * r.height(); }
// The platform's rectangle intersection test: a positive-area overlap.
bool overlaps(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    return !i.isNull() && i.width() > 0 && i.height() > 0;
}
}  // namespace

Rect DisplayGeometry::flip(const Rect& r) const {
    return Rect(appKitFrame.minX() + (r.minX() - coreGraphicsBounds.minX()),
                appKitFrame.maxY() - (r.minY() - coreGraphicsBounds.minY()) - r.height(), r.width(), r.height());
}

std::optional<DisplayGeometry> DisplayGeometry::bestDisplay(const Rect& r, const std::vector<DisplayGeometry>& among) {
    const platform::Point c{r.midX(), r.midY()};
    for (const auto& d : among) {
        if (d.coreGraphicsBounds.contains(c)) return d;
    }
    std::optional<DisplayGeometry> best;
    double bestArea = -1;
    for (const auto& d : among) {
        if (!overlaps(d.coreGraphicsBounds, r)) continue;
        const double a = area(d.coreGraphicsBounds.intersection(r));
        if (a > bestArea) {
            best = d;
            bestArea = a;
        }
    }
    return best;
}

std::vector<Rect> DisplayGeometry::backingPixelCandidates(const Rect& r, const std::vector<DisplayGeometry>& among) {
    std::vector<Rect> out;
    const platform::Point c{r.midX(), r.midY()};
    for (const auto& d : among) {
        const double s = d.backingScaleFactor;
        if (!(s > 0)) continue;
        const Rect& b = d.coreGraphicsBounds;
        const Rect p(b.origin.x * s, b.origin.y * s, b.size.width * s, b.size.height * s);
        if (!overlaps(p, r) && !p.contains(c)) continue;
        const Rect q(b.minX() + (r.minX() - p.minX()) / s, b.minY() + (r.minY() - p.minY()) / s, r.width() / s,
                     r.height() / s);
        out.push_back(d.flip(q));
    }
    return out;
}

}  // namespace dravel
