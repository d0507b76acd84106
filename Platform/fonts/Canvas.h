#pragma once

// Drawing into a Bitmap with cairo: rectangles and lines of text, in
// points, with the origin at the bitmap's top-left corner and y growing
// downwards; the bitmap's scale maps points to pixels. Text is drawn with
// the glyphs and positions of its TextLine, so what is drawn is exactly
// what was measured. Outlines are unhinted and antialiased in grey.
//
// While a Canvas is open the bitmap's bytes are in cairo's pixel order;
// they are RGBA again once the canvas is closed (destroyed or finish()).
// A Canvas and its bitmap belong to one thread at a time.

#include <string_view>

#include "Platform/fonts/Bitmap.h"
#include "Platform/fonts/Font.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Geometry.h"

struct _cairo;
struct _cairo_surface;

namespace dravel::platform {

class Canvas {
public:
    explicit Canvas(Bitmap& bitmap);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // False for an empty bitmap or one whose stride cairo cannot use;
    // drawing on an invalid canvas does nothing.
    bool isValid() const { return cairo_ != nullptr; }

    void fill(Color color);  // replaces every pixel
    void fillRect(const Rect& rect, Color color);
    // Limits later drawing to `rect` (points) until `resetClip`.
    void clip(const Rect& rect);
    void resetClip();
    // Draws the line with its origin (the left end of its baseline) at
    // `baselineOrigin`.
    void drawLine(const TextLine& line, Point baselineOrigin, Color color);
    void drawText(std::string_view utf8, const Font& font, Point baselineOrigin, Color color);
    // Draws the whole of `image` scaled into `destination` (points), with
    // medium-quality (bilinear) filtering, over what is there.
    void drawBitmap(const Bitmap& image, const Rect& destination);

    // Closes the canvas: the bitmap is RGBA again and later drawing does
    // nothing.
    void finish();

private:
    Bitmap& bitmap_;
    _cairo_surface* surface_ = nullptr;
    _cairo* cairo_ = nullptr;
};

}  // namespace dravel::platform
