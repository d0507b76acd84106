#include "Platform/ui/HitTest.h"

#include "Platform/ui/ControlGeometry.h"
#include "Platform/ui/Node.h"
#include "Platform/ui/TextMeasurer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

#include <algorithm>
#include <cmath>

namespace dravel::platform::ui::HitTest {

namespace {

// How far from an outline a pointer still meets it, beyond half its width.
constexpr double kOutlineSlack = 2;

bool insideShape(const Shape& shape, Rect r, Point p) {
    if (!r.contains(p)) return false;
    const double w = r.width(), h = r.height();
    double radius = 0;
    switch (shape.kind) {
    case ShapeKind::rectangle: return true;
    case ShapeKind::circle: {
        const double d = std::min(w, h);
        return std::hypot(p.x - r.midX(), p.y - r.midY()) <= d / 2;
    }
    case ShapeKind::ellipse: {
        const double dx = (p.x - r.midX()) / std::max(w / 2, 0.01), dy = (p.y - r.midY()) / std::max(h / 2, 0.01);
        return dx * dx + dy * dy <= 1;
    }
    case ShapeKind::capsule: radius = std::min(w, h) / 2; break;
    case ShapeKind::roundedRectangle: radius = std::min({shape.cornerRadius, w / 2, h / 2}); break;
    }
    // Outside the rounded corners only.
    const double cx = std::clamp(p.x, r.minX() + radius, r.maxX() - radius);
    const double cy = std::clamp(p.y, r.minY() + radius, r.maxY() - radius);
    return std::hypot(p.x - cx, p.y - cy) <= radius;
}

// Whether the node itself (not its children) takes the pointer at `p`.
bool takesPointer(const Node& n, Point p, TextMeasurer& measurer) {
    switch (n.kind) {
    case NodeKind::empty:
    case NodeKind::spacer: return false;
    case NodeKind::shape: {
        const Rect r = n.contentRect.isNull() ? n.rect : n.contentRect;
        if (n.strokePaint && !n.fillPaint) {
            const double reach = n.strokeStyle.lineWidth / 2 + kOutlineSlack;
            return insideShape(n.shape, r.insetBy(-reach, -reach), p) &&
                   !insideShape(n.shape, r.insetBy(reach, reach), p);
        }
        return insideShape(n.shape, r, p);
    }
    case NodeKind::toggle: {
        const Rect control = ControlGeometry::toggleControl(n);
        if (control.insetBy(-3, -3).contains(p)) return true;
        // A check box's title is part of it; a switch's is not.
        if (n.resolved.toggleStyle != ToggleStyle::checkbox || n.resolved.labelsHidden || n.text.empty())
            return false;
        const Size title = measurer.measure(n.text, n.resolved.font, std::nullopt, 1).size;
        return Rect(control.maxX(), n.rect.minY(), 6 + title.width, n.rect.height()).contains(p);
    }
    default: return true;
    }
}

bool collect(const Node& n, Point p, TextMeasurer& measurer, std::vector<std::uint64_t>& chain) {
    if (n.resolved.inMenu) return false;
    const auto local = intoNode(n, p);
    if (!local) return false;
    const Point q = *local;
    const bool placed = !n.rect.isNull();
    if (placed && !n.rect.contains(q)) return false;
    // Drawn last, on top: overlays, then later children before earlier ones.
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
        if (auto* overlay = std::get_if<mod::Overlay>(&*it); overlay && overlay->node &&
                                                             collect(*overlay->node, q, measurer, chain)) {
            chain.push_back(n.identity);
            return true;
        }
    }
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        if (collect(*it, q, measurer, chain)) {
            chain.push_back(n.identity);
            return true;
        }
    }
    if (!placed || !takesPointer(n, q, measurer)) return false;
    chain.push_back(n.identity);
    return true;
}

}  // namespace

std::optional<Point> intoNode(const Node& n, Point p) {
    // Outer modifiers first, as they are drawn.
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
        const Modifier& m = *it;
        if (std::holds_alternative<mod::Hidden>(m)) return std::nullopt;
        if (auto* o = std::get_if<mod::Opacity>(&m)) {
            if (o->value <= 0) return std::nullopt;
        } else if (auto* off = std::get_if<mod::Offset>(&m)) {
            p = Point{p.x - off->x, p.y - off->y};
        } else if (auto* sc = std::get_if<mod::Scale>(&m)) {
            if (n.rect.isNull()) continue;
            const double ax = n.rect.minX() + sc->anchor.x * n.rect.width();
            const double ay = n.rect.minY() + sc->anchor.y * n.rect.height();
            p = Point{ax + (p.x - ax) / std::max(sc->x, 1e-3), ay + (p.y - ay) / std::max(sc->y, 1e-3)};
        } else if (auto* rot = std::get_if<mod::Rotation>(&m)) {
            if (n.rect.isNull()) continue;
            const double ax = n.rect.minX() + rot->anchor.x * n.rect.width();
            const double ay = n.rect.minY() + rot->anchor.y * n.rect.height();
            const double a = -rot->degrees * M_PI / 180;
            const double dx = p.x - ax, dy = p.y - ay;
            p = Point{ax + dx * std::cos(a) - dy * std::sin(a), ay + dx * std::sin(a) + dy * std::cos(a)};
        } else if (auto* clip = std::get_if<mod::Clip>(&m)) {
            if (!n.rect.isNull() && !insideShape(clip->shape, n.rect, p)) return std::nullopt;
        }
    }
    return p;
}

std::vector<std::uint64_t> nodesAt(const ViewHost& host, Point point) {
    std::vector<std::uint64_t> chain;
    collect(host.root(), point, host.runtime().measurer(), chain);
    return chain;
}

}  // namespace dravel::platform::ui::HitTest
