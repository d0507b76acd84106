#pragma once

#include "Platform/ui/Style.h"

#include <string_view>

namespace dravel::platform::ui {

// What a custom-drawn view draws with. Coordinates are the window's, y down.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual ColorScheme scheme() const = 0;
    virtual void fill(const Shape& shape, Rect rect, const Paint& paint) = 0;
    // Strokes the outline inside `rect`; a style with a drawable dash pattern
    // draws dashes, any other draws a solid line.
    virtual void stroke(const Shape& shape, Rect rect, const Paint& paint, const StrokeStyle& style) = 0;
    void stroke(const Shape& shape, Rect rect, const Paint& paint, double width) {
        stroke(shape, rect, paint, StrokeStyle{.lineWidth = width});
    }
    virtual void line(Point from, Point to, const Paint& paint, double width) = 0;
    // Draws one line of text with its top-left corner at `origin`; returns its size.
    virtual Size drawText(std::string_view text, Point origin, const Font& font, const Paint& paint) = 0;
    virtual Size measureText(std::string_view text, const Font& font) = 0;
};

}  // namespace dravel::platform::ui
