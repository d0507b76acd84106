#pragma once

// Draws a laid-out node tree with cairo: shapes, paints, text, images,
// forms and charts, in the node's colour scheme, under its opacity. The
// renderer draws windows and screens with it.

#include "Platform/ui/Node.h"
#include "Platform/ui/Style.h"

#include <cairo.h>

namespace dravel::platform::ui {

class UIRuntime;
class ViewHost;

// Paints `node` and everything below it at the context's current origin.
void paintNode(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, const Node& node, double alpha);

// The path of `s` in `r`, and a colour as the source: what window chrome
// draws with too.
void shapePath(cairo_t* cr, const Shape& s, Rect r);
void setColor(cairo_t* cr, RGBA c, double alpha = 1);

}  // namespace dravel::platform::ui
