#pragma once

// The model's shapes, paints and stroke styles as cairo paths and sources:
// what the painter and the window chrome draw with.

#include "Platform/ui/Node.h"
#include "Platform/ui/Style.h"

#include <cairo.h>

namespace dravel::platform::ui {

// The path of `s` in `r`.
void shapePath(cairo_t* cr, const Shape& s, Rect r);
// A colour as the source, its alpha times `alpha`.
void setColor(cairo_t* cr, RGBA c, double alpha = 1);
// A paint over `r` as the source (gradients span the rectangle), in
// `scheme`, with `tint` standing for the accent.
void setPaint(cairo_t* cr, const Paint& p, Rect r, ColorScheme scheme, const Color& tint, double alpha);
cairo_line_cap_t lineCap(LineCap c);
cairo_line_join_t lineJoin(LineJoin j);

}  // namespace dravel::platform::ui
