#include "Platform/ui/PaintSource.h"

#include <algorithm>
#include <cmath>

namespace dravel::platform::ui {

void setColor(cairo_t* cr, RGBA c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

void shapePath(cairo_t* cr, const Shape& s, Rect r) {
    const double w = r.width(), h = r.height(), x = r.minX(), y = r.minY();
    double radius = 0;
    switch (s.kind) {
    case ShapeKind::rectangle: cairo_rectangle(cr, x, y, w, h); return;
    case ShapeKind::circle: {
        double d = std::min(w, h);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w / 2, y + h / 2, d / 2, 0, 2 * M_PI);
        cairo_close_path(cr);
        return;
    }
    case ShapeKind::ellipse:
        cairo_save(cr);
        cairo_translate(cr, x + w / 2, y + h / 2);
        cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        return;
    case ShapeKind::capsule: radius = std::min(w, h) / 2; break;
    case ShapeKind::roundedRectangle: radius = std::min({s.cornerRadius, w / 2, h / 2}); break;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

cairo_line_cap_t lineCap(LineCap c) {
    switch (c) {
    case LineCap::butt: return CAIRO_LINE_CAP_BUTT;
    case LineCap::round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::square: return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t lineJoin(LineJoin j) {
    switch (j) {
    case LineJoin::miter: return CAIRO_LINE_JOIN_MITER;
    case LineJoin::round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel: return CAIRO_LINE_JOIN_BEVEL;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Sets the source for a paint over `r` (gradients span the rectangle).
void setPaint(cairo_t* cr, const Paint& p, Rect r, ColorScheme scheme, const Color& tint, double alpha) {
    if (p.kind == Paint::Kind::linearGradient || p.kind == Paint::Kind::radialGradient) {
        cairo_pattern_t* pat =
            p.kind == Paint::Kind::linearGradient
                ? cairo_pattern_create_linear(r.minX() + p.start.x * r.width(), r.minY() + p.start.y * r.height(),
                                              r.minX() + p.end.x * r.width(), r.minY() + p.end.y * r.height())
                : cairo_pattern_create_radial(r.minX() + p.start.x * r.width(), r.minY() + p.start.y * r.height(),
                                              p.startRadius, r.minX() + p.start.x * r.width(),
                                              r.minY() + p.start.y * r.height(), p.endRadius);
        for (const auto& s : p.stops) {
            RGBA c = resolve(s.color, scheme);
            cairo_pattern_add_color_stop_rgba(pat, s.location, c.r, c.g, c.b, c.a * p.opacity * alpha);
        }
        cairo_set_source(cr, pat);
        cairo_pattern_destroy(pat);
        return;
    }
    setColor(cr, resolve(p, scheme, tint), alpha);
}

}  // namespace dravel::platform::ui
