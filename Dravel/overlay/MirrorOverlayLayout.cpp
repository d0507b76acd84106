#include "Dravel/overlay/MirrorOverlayLayout.h"

#include <cmath>

#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace {
std::optional<Rect> usableInputFrame(const SuggestionOverlayGeometry& g) {
    if (!g.inputFrameRect) return std::nullopt;
    const Rect s = g.inputFrameRect->standardized();
    if (s.isEmpty()) return std::nullopt;
    return s;
}
}  // namespace

Rect MirrorOverlayLayout::anchorRect(const SuggestionOverlayGeometry& g) {
    if (CaretGeometrySelector::hasUsableHeight(g.caretRect)) return g.caretRect;
    if (auto frame = usableInputFrame(g)) return *frame;
    return g.caretRect;
}

std::optional<Rect> MirrorOverlayLayout::uncalibratedLineFrame(const SuggestionOverlayGeometry& g,
                                                               CompletionRenderMode::MirrorReason reason) {
    if (!g.isCaretLineVerticallyUncalibrated) return std::nullopt;
    if (g.caretQuality != CaretGeometryQuality::layoutEstimated &&
        reason != CompletionRenderMode::MirrorReason::caretLayoutEstimated)
        return std::nullopt;
    return usableInputFrame(g);
}

std::string MirrorOverlayLayout::cardText(std::string_view suggestion) {
    namespace text = platform::text;
    std::string out;
    std::string word;
    std::size_t offset = 0;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += word;
        word.clear();
    };
    while (offset < suggestion.size()) {
        const std::size_t start = offset;
        const char32_t c = text::decodeNext(suggestion, offset);
        if (text::contains(text::CharacterSet::whitespacesAndNewlines, c) ||
            text::contains(text::CharacterSet::newlines, c))
            flush();
        else
            word.append(suggestion.substr(start, offset - start));
    }
    flush();
    return out;
}

platform::Size MirrorOverlayLayout::cardSize(double textWidth, double fontSize, bool hasKeycap) {
    const double maxText = hasKeycap ? 484 : 520;
    const double width = std::min(textWidth, maxText) + (hasKeycap ? 36 : 0) + 20;
    const double height = std::ceil(1.6 * fontSize) + 8;
    return {width, height};
}

Rect MirrorOverlayLayout::cardFrame(const SuggestionOverlayGeometry& g, CompletionRenderMode::MirrorReason reason,
                                    platform::Size size, const Rect& visible) {
    const double w = size.width;
    const double h = size.height;
    const auto keepClear = uncalibratedLineFrame(g, reason);
    const Rect anchor = anchorRect(g);
    const auto input = usableInputFrame(g);
    double x = 0;
    if (CaretGeometrySelector::hasUsableHeight(g.caretRect) || !input)
        x = g.isRightToLeft ? g.caretRect.minX() + 10 - w : g.caretRect.minX() - 10;
    else
        x = input->midX() - w / 2;
    const double xLow = visible.minX() + 12;
    const double xHigh = visible.maxX() - 12 - w;
    x = xHigh < xLow ? xLow : std::clamp(x, xLow, xHigh);

    const double lo = visible.minY() + 12;
    const double hi = visible.maxY() - 12 - h;
    double y = 0;
    if (lo > hi) {
        y = lo;
    } else if (!keepClear) {
        y = std::clamp(anchor.minY() - 1 - h, lo, hi);
    } else {
        const double below = keepClear->minY() - 1 - h;
        if (below >= lo) y = std::min(below, hi);
        else if (hi >= keepClear->maxY() + 1) y = std::max(lo, keepClear->maxY() + 1);
        else y = (h + lo - keepClear->minY()) <= (keepClear->maxY() - hi) ? lo : hi;
    }
    const double x0 = std::floor(x), y0 = std::floor(y);
    return Rect(x0, y0, std::ceil(x + w) - x0, std::ceil(y + h) - y0);
}

}  // namespace dravel
