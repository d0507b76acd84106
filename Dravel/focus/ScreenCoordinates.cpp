#include "Dravel/focus/ScreenCoordinates.h"

namespace dravel {

ScreenCoordinates::ScreenCoordinates(platform::ScreenList& screens) : screens_(screens) {}

const std::vector<DisplayGeometry>& ScreenCoordinates::cachedDisplayGeometries() {
    if (!observing_) {
        observing_ = true;
        observer_ = screens_.onScreenParametersChanged([this] { cache_.reset(); });
    }
    if (!cache_) {
        std::vector<DisplayGeometry> list;
        for (const auto& s : screens_.screens()) {
            if (!s.displayNumber) continue;
            list.push_back({s.frame, screens_.displayBounds(*s.displayNumber), s.backingScaleFactor});
        }
        cache_ = std::move(list);
    }
    return *cache_;
}

Rect ScreenCoordinates::appKitRectUsingDesktopUnion(const Rect& r) const {
    const auto list = screens_.screens();
    if (list.empty()) return r;
    // Quartz space has its origin at the top left of the primary display, so
    // the flip is about that display's top edge, as every other conversion.
    const double top = list.front().frame.maxY();
    return Rect(r.minX(), top - r.minY() - r.height(), r.width(), r.height());
}

Rect ScreenCoordinates::convert(const Rect& r) {
    const auto& displays = cachedDisplayGeometries();
    if (auto d = DisplayGeometry::bestDisplay(r, displays)) return d->flip(r);
    return appKitRectUsingDesktopUnion(r);
}

Rect ScreenCoordinates::appKitRect(const Rect& r) {
    if (!r.isFinite()) return Rect::zero();
    if (r.isNull() || r == Rect::zero()) return r;
    return convert(r);
}

Rect ScreenCoordinates::appKitRect(const Rect& r, const std::optional<Rect>& near) {
    if (!r.isFinite()) return Rect::zero();
    if (r.isNull() || r == Rect::zero()) return r;
    const auto& displays = cachedDisplayGeometries();
    if (displays.empty()) return r;
    const Rect candidate = convert(r);
    if (!near || near->isEmpty()) return candidate;
    const Rect grown = near->insetBy(-80, -80);
    if (grown.contains(platform::Point{candidate.midX(), candidate.midY()})) return candidate;
    for (const Rect& c : DisplayGeometry::pixelScaledCandidates(r, displays)) {
        if (grown.contains(platform::Point{c.midX(), c.midY()})) return c;
    }
    return candidate;
}

std::optional<platform::Point> ScreenCoordinates::accessibilityPoint(platform::Point p) const {
    const auto list = screens_.screens();
    if (list.empty()) return std::nullopt;
    return platform::Point{p.x, list.front().frame.height() - p.y};
}

}  // namespace dravel
