#include "Dravel/overlay/TextLayoutCaretEstimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Dravel/base/TextHelpers.h"
#include "Dravel/overlay/OverlayText.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/fonts/Typesetter.h"

namespace dravel {

using platform::Font;
using platform::FontCatalog;

namespace {

constexpr std::string_view kAdvanceSample = "the quick brown fox jumps over the lazy dog, The Quick 0123456789. ";

struct Insets {
    double left = 4, right = 4, top = 4;
    bool usedEdges = false;
    bool usedTop = false;
};

Insets contentInsets(const std::optional<ObservedContentEdges>& edges, std::string_view text, const Rect& frame) {
    Insets insets;
    if (!edges) return insets;
    bool leftAccepted = false;
    const double offset = edges->leftX - frame.minX();
    if (offset >= 0 && offset <= 0.4 * frame.width() && frame.width() - 2 * offset >= 24) {
        insets.left = insets.right = offset;
        leftAccepted = true;
    }
    bool topAccepted = false;
    if (edges->topY && !isLineBreakCharacter(text)) {
        const double top = frame.maxY() - *edges->topY;
        if (top >= 0 && top <= 0.5 * frame.height()) {
            insets.top = top;
            topAccepted = true;
        }
    }
    insets.usedEdges = leftAccepted || topAccepted;
    insets.usedTop = topAccepted;
    return insets;
}

struct LayoutResult {
    double caretX = 0;
    double lineTop = 0;
    double lineHeight = 0;
    int lineIndex = 0;
    double bottom = 0;
    bool failed = false;
};

LayoutResult layoutCaret(const std::string& text, const Font& font, double lineHeight, bool fixedLineHeight,
                         bool isRightToLeft, double width) {
    LayoutResult r;
    const double fontLine = TextLayoutCaretEstimator::fontLineHeight(font);
    const double pitch = fixedLineHeight ? lineHeight : fontLine;
    if (text.empty()) {
        r.caretX = isRightToLeft ? width : 0;
        r.lineHeight = pitch;
        r.bottom = pitch;
        return r;
    }
    const platform::Typesetter typesetter(text, font);
    const auto lines = typesetter.lines(width);
    if (lines.empty()) {
        r.failed = true;
        return r;
    }
    const double usedBottom = pitch * static_cast<double>(lines.size());
    r.bottom = usedBottom;
    if (overlay_text::endsWithSingleLineBreak(text)) {
        r.lineTop = usedBottom;
        r.lineHeight = std::max(1.0, pitch);
        r.bottom = std::max(r.bottom, r.lineTop + r.lineHeight);
        r.lineIndex = static_cast<int>(lines.size());
        r.caretX = isRightToLeft ? width : 0;
        return r;
    }
    const auto last = lines.back();
    const double lineWidth = typesetter.width(last);
    r.caretX = isRightToLeft ? width - lineWidth : lineWidth;
    r.lineIndex = static_cast<int>(lines.size()) - 1;
    r.lineTop = pitch * r.lineIndex;
    r.lineHeight = std::max(1.0, pitch);
    r.bottom = std::max(r.bottom, r.lineTop + r.lineHeight);
    return r;
}

}  // namespace

double TextLayoutCaretEstimator::fontLineHeight(const Font& font) {
    return std::ceil(font.ascender() - font.descender() + font.leading());
}

Font TextLayoutCaretEstimator::layoutFont(const std::optional<ResolvedFieldStyle>& style) {
    auto& catalog = FontCatalog::shared();
    double size = standardSystemFontSize;
    if (style && style->fontPointSize && std::isfinite(*style->fontPointSize))
        size = std::clamp(*style->fontPointSize, 8.0, 72.0);
    if (style && style->fontName && !style->fontName->empty()) {
        if (auto font = catalog.font(*style->fontName, size)) return *font;
    }
    return *catalog.systemFont(size);
}

double TextLayoutCaretEstimator::averageCharacterAdvance(const Font& font) {
    return platform::TextLine::width(kAdvanceSample, font) / 67.0;
}

Font TextLayoutCaretEstimator::calibratedFont(const std::optional<ResolvedFieldStyle>& style,
                                              std::optional<double> observedCharWidth) {
    Font font = layoutFont(style);
    if (!observedCharWidth || !(*observedCharWidth > 0)) return font;
    const double average = averageCharacterAdvance(font);
    if (!(average > 0)) return font;
    const double ratio = std::clamp(*observedCharWidth / average, 0.65, 1.6);
    if (std::fabs(ratio - 1) <= 0.02) return font;
    if (auto scaled = font.withSize(std::clamp(ratio * font.pointSize(), 8.0, 72.0))) return *scaled;
    return font;
}

TextLayoutCaretEstimator::Outcome TextLayoutCaretEstimator::estimate(const Input& input) {
    using R = RejectionReason;
    if (input.prefixMayBeTruncated) return {R::prefixTruncated};
    if (!input.fieldFrame) return {R::fieldFrameUnusable};
    const Rect raw = *input.fieldFrame;
    if (!std::isfinite(raw.origin.x) || !std::isfinite(raw.origin.y)) return {R::fieldFrameUnusable};
    if (!std::isfinite(raw.size.width) || !std::isfinite(raw.size.height) || raw.isEmpty())
        return {R::fieldFrameUnusable};
    const Rect frame = raw.standardized();
    if (frame.width() < 40) return {R::fieldFrameUnusable};
    if (input.precedingText.find('\t') != std::string::npos) return {R::containsTab};

    const Font font = calibratedFont(input.fieldStyle, input.observedCharWidth);
    const double fontLine = fontLineHeight(font);
    double lineHeight = fontLine;
    bool usedObservedLineHeight = false;
    if (input.observedLineHeight && *input.observedLineHeight >= 8 && *input.observedLineHeight <= 60 &&
        *input.observedLineHeight <= frame.height()) {
        lineHeight = *input.observedLineHeight;
        usedObservedLineHeight = true;
    }
    const Insets insets = contentInsets(input.observedContentEdges, input.precedingText, frame);
    const double contentWidth = frame.width() - insets.left - insets.right;
    if (!(lineHeight > 0) || !(contentWidth >= 24)) return {R::fieldFrameUnusable};

    const LayoutResult layout = layoutCaret(input.precedingText, font, lineHeight, usedObservedLineHeight,
                                            input.isRightToLeft, contentWidth);
    if (layout.failed) return {R::layoutFailed};
    const bool multiLine = frame.height() >= 2 * lineHeight;
    if (multiLine) {
        if (layout.bottom + insets.top > frame.height()) return {R::verticalOverflow};
    } else if (layout.lineTop > 0.5) {
        return {R::horizontalOverflow};
    }
    const double caretHeight = std::min(frame.height(), layout.lineHeight);
    const double caretY = multiLine ? frame.maxY() - insets.top - layout.lineTop - caretHeight
                                    : frame.midY() - caretHeight * 0.5;
    const double caretX = frame.minX() + insets.left + std::clamp(layout.caretX > 0 ? layout.caretX : 0.0, 0.0,
                                                                  contentWidth);
    Estimate e;
    e.caretRect = Rect(caretX, caretY, 2, caretHeight);
    e.lineHeight = lineHeight;
    e.lineIndex = layout.lineIndex;
    e.isMultiLineField = multiLine;
    e.usedObservedLineHeight = usedObservedLineHeight;
    e.usedObservedContentEdges = insets.usedEdges;
    e.usedObservedTopInset = insets.usedTop;
    e.layoutFontPointSize = font.pointSize();
    return {e};
}

namespace {
constexpr std::array<std::pair<TextLayoutCaretEstimator::RejectionReason, std::string_view>, 6> kRejections{{
    {TextLayoutCaretEstimator::RejectionReason::prefixTruncated, "prefixTruncated"},
    {TextLayoutCaretEstimator::RejectionReason::fieldFrameUnusable, "fieldFrameUnusable"},
    {TextLayoutCaretEstimator::RejectionReason::containsTab, "containsTab"},
    {TextLayoutCaretEstimator::RejectionReason::verticalOverflow, "verticalOverflow"},
    {TextLayoutCaretEstimator::RejectionReason::horizontalOverflow, "horizontalOverflow"},
    {TextLayoutCaretEstimator::RejectionReason::layoutFailed, "layoutFailed"},
}};
}  // namespace

std::string_view rawValue(TextLayoutCaretEstimator::RejectionReason reason) {
    for (const auto& [r, t] : kRejections)
        if (r == reason) return t;
    return "";
}

std::optional<TextLayoutCaretEstimator::RejectionReason> parseRejectionReason(std::string_view text) {
    for (const auto& [r, t] : kRejections)
        if (t == text) return r;
    return std::nullopt;
}

}  // namespace dravel
