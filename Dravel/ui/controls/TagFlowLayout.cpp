#include "Dravel/ui/controls/TagFlowLayout.h"

#include "Platform/ui/Views.h"

#include <algorithm>
#include <cmath>

namespace dravel::ui {

using platform::Rect;
using platform::Size;

TagFlowLayout::Arrangement TagFlowLayout::arrange(std::span<const Size> idealSizes, double maxWidth) const {
    Arrangement out;
    out.frames.reserve(idealSizes.size());
    double x = 0, y = 0, rowHeight = 0;
    for (const Size& s : idealSizes) {
        if (x > 0 && x + s.width > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.frames.emplace_back(x, y, s.width, s.height);
        rowHeight = std::max(rowHeight, s.height);
        x += s.width + spacing;
    }
    out.height = idealSizes.empty() ? 0 : y + rowHeight;
    return out;
}

Size TagFlowLayout::sizeThatFits(std::optional<double> proposedWidth, std::span<const Size> idealSizes) const {
    const double maxWidth = proposedWidth.value_or(0);
    const Arrangement a = arrange(idealSizes, maxWidth);
    if (std::isfinite(maxWidth) && proposedWidth) return Size{maxWidth, a.height};
    // An ideal-size query or an infinite offer: the widest row's width.
    double widest = 0;
    for (const Rect& r : a.frames) widest = std::max(widest, r.maxX());
    return Size{widest, a.height};
}

std::vector<Rect> TagFlowLayout::placeSubviews(Rect bounds, std::span<const Size> idealSizes) const {
    auto frames = arrange(idealSizes, bounds.width()).frames;
    for (Rect& r : frames) r = Rect(r.minX() + bounds.minX(), r.minY() + bounds.minY(), r.width(), r.height());
    return frames;
}

platform::ui::Node TagFlowLayout::operator()(std::vector<platform::ui::Node> children) const {
    using namespace platform::ui;
    // Rows start at the leading edge, chips keep their ideal size (an
    // over-wide one overflows its row) and share their row's top edge, and the
    // container is as wide as offered: the same rule as `arrange`.
    return Flow(FlowProps{.horizontalSpacing = spacing,
                          .verticalSpacing = spacing,
                          .alignment = HorizontalAlignment::leading,
                          .rowAlignment = VerticalAlignment::top,
                          .overflow = FlowOverflow::overflow,
                          .sizing = FlowSizing::proposedWidth},
                std::move(children));
}

}  // namespace dravel::ui
