#include "Platform/sim/SimTextGeometry.h"

#include "Platform/sim/SimDesktop.h"

#include <algorithm>

namespace dravel::sim {

using platform::Rect;
using platform::TextRange;

SimTextGeometry::SimTextGeometry(const SimText& text, const TextLayout& layout, Rect frame)
    : text_(text), layout_(layout), frame_(frame.standardized()) {
    const double width = text.wraps ? frame_.width() - 2 * text.insetLeft : 0;
    lines_ = layout_.lines(text.value, width, text.font);
    lineHeight_ = layout_.lineHeight(text.font);
    // Scroll so that the caret's line shows, moving no further than needed.
    const double visible = std::max(lineHeight_, frame_.height() - 2 * text.insetTop);
    const double content = static_cast<double>(lines_.size()) * lineHeight_;
    double scroll = std::clamp(text.scrollOffset, 0.0, std::max(0.0, content - visible));
    if (text.selection) {
        const long caret = std::clamp<long>(text.selection->location + text.selection->length, 0,
                                            static_cast<long>(text.value.size()));
        const double top = static_cast<double>(lineOf(caret)) * lineHeight_;
        if (top < scroll) scroll = top;
        if (top + lineHeight_ > scroll + visible) scroll = top + lineHeight_ - visible;
    }
    text.scrollOffset = scroll;
}

double SimTextGeometry::textLeft() const { return frame_.minX() + text_.insetLeft; }

double SimTextGeometry::lineTop(std::size_t index) const {
    return frame_.minY() + text_.insetTop + static_cast<double>(index) * lineHeight_ - text_.scrollOffset;
}

bool SimTextGeometry::isLineVisible(std::size_t index) const {
    const double top = lineTop(index);
    return top < frame_.maxY() && top + lineHeight_ > frame_.minY();
}

std::size_t SimTextGeometry::lineOf(long offset) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (offset < lines_[i].start + lines_[i].length) return i;
    }
    return lines_.size() - 1;
}

double SimTextGeometry::xAt(std::size_t line, long offset) const {
    return textLeft() + layout_.advance(text_.value, lines_[line].start, offset, text_.font);
}

Rect SimTextGeometry::caretAt(long offset) const {
    const std::size_t i = lineOf(offset);
    return Rect(xAt(i, offset), lineTop(i), 0, lineHeight_);
}

Rect SimTextGeometry::bounds(TextRange r) const {
    if (r.length == 0) return caretAt(r.location);
    Rect out = Rect::null();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const long s = std::max(r.location, lines_[i].start);
        const long e = std::min(r.end(), lines_[i].start + lines_[i].length);
        if (e <= s) continue;
        const double x0 = xAt(i, s);
        const double w = layout_.advance(text_.value, s, e, text_.font);
        out = out.united(Rect(x0, lineTop(i), w, lineHeight_));
    }
    return out.isNull() ? caretAt(r.location) : out;
}

TextRange SimTextGeometry::lineRangeWithoutBreak(std::size_t i) const {
    long len = lines_[i].length;
    const long start = lines_[i].start;
    while (len > 0 && isLayoutLineBreak(text_.value[static_cast<std::size_t>(start + len - 1)])) --len;
    return {start, len};
}

}  // namespace dravel::sim
