#include "Platform/atspi/AtspiCaretPlacement.h"

#include <cmath>

namespace dravel::platform {

bool AtspiCaretPlacement::usable(const std::optional<Rect>& r) {
    return r && std::isfinite(r->minX()) && std::isfinite(r->minY()) && std::isfinite(r->height()) && r->height() > 0 &&
           r->width() >= 0;
}

bool AtspiCaretPlacement::isLineBreak(std::string_view c) {
    return c == "\n" || c == "\r" || c == "\r\n" || c == "\u2028" || c == "\u2029" || c == "\v" || c == "\f";
}

std::optional<Rect> AtspiCaretPlacement::caret(const CaretNeighbourhood& n) {
    if (usable(n.at)) return Rect(n.at->minX(), n.at->minY(), 0, n.at->height());
    if (!usable(n.before)) return std::nullopt;
    const Rect& b = *n.before;
    if (!n.beforeIsLineBreak) return Rect(b.maxX(), b.minY(), 0, b.height());
    // The caret opens the line below the break, at the left edge the line
    // above starts at.
    if (!usable(n.lineStart)) return std::nullopt;
    return Rect(n.lineStart->minX(), b.maxY(), 0, b.height());
}

bool AtspiCaretPlacement::standsIn(const Rect& caret, const Rect& frame) {
    const double line = caret.height();
    return frame.insetBy(-line, -line).contains(Point{caret.minX(), caret.midY()});
}

}  // namespace dravel::platform
