#pragma once

#include "Platform/foundation/Geometry.h"
#include "Platform/sim/TextLayout.h"

#include <cstddef>
#include <vector>

namespace dravel::sim {

struct SimText;

// One text model laid out in its element's frame, by the desktop's text
// layout: the one geometry that Accessibility reports and the screen draws.
// A field taller in text than its frame scrolls, as a text view does, so
// that the caret's line is inside the frame: the scroll position is kept in
// the text model and moved only as far as the caret needs. Rectangles are in
// the display space (y down).
class SimTextGeometry {
public:
    SimTextGeometry(const SimText& text, const TextLayout& layout, platform::Rect frame);

    const std::vector<TextLayout::Line>& lines() const { return lines_; }
    double lineHeight() const { return lineHeight_; }
    const platform::Rect& frame() const { return frame_; }
    double textLeft() const;
    // The top of line `index`, scrolled.
    double lineTop(std::size_t index) const;
    // Whether any of line `index` shows inside the frame.
    bool isLineVisible(std::size_t index) const;

    std::size_t lineOf(long offset) const;
    // The x of the caret before `offset` on its line.
    double xAt(std::size_t line, long offset) const;
    platform::Rect caretAt(long offset) const;
    platform::Rect bounds(platform::TextRange range) const;
    // The line's range without its trailing break.
    platform::TextRange lineRangeWithoutBreak(std::size_t index) const;

private:
    const SimText& text_;
    const TextLayout& layout_;
    platform::Rect frame_;
    std::vector<TextLayout::Line> lines_;
    double lineHeight_ = 0;
};

}  // namespace dravel::sim
