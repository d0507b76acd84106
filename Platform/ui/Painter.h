#pragma once

// Draws a laid-out node tree with cairo: shapes, paints, text, images,
// forms and charts, in the node's colour scheme, under its opacity. The
// renderer draws windows and screens with it.

#include "Platform/ui/Node.h"
#include "Platform/ui/PaintSource.h"
#include "Platform/ui/Style.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class ViewHost;

// What one node paints by itself (its children aside) in a picture: the
// device pixels it may touch, and a digest of everything that decides those
// pixels (the node's own paint inputs, the matrix, clip and opacity it is
// painted under). Two pictures differ only where their lists differ.
struct PaintedNode {
    Rect bounds;  // device pixels, whole
    std::uint64_t digest = 0;
    friend bool operator==(const PaintedNode&, const PaintedNode&) = default;
};

// Paints `node` and everything below it at the context's current origin.
// A node whose own painting lies outside the context's clip is passed over
// (its children are not).
void paintNode(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, const Node& node, double alpha);
// Lists, in painting order, what `node` and everything below it would paint
// into `cr` under its matrix and clip, without painting.
void surveyNode(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, const Node& node, double alpha,
                std::vector<PaintedNode>& out);
// The device pixels that `user` (in the context's user space) covers within
// the clip, rounded out to whole pixels; null where it lies outside.
Rect deviceBounds(cairo_t* cr, Rect user);

}  // namespace dravel::platform::ui
