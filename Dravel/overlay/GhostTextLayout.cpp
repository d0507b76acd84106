#include "Dravel/overlay/GhostTextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/fonts/Typesetter.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::max();
constexpr double kKeycapHeight = 16;
constexpr double kKeycapGap = 6;

bool isSurrogate(char16_t u) { return U16_IS_SURROGATE(u); }
bool isAlnumUnit(char16_t u) { return !isSurrogate(u) && u_isalnum(u); }
// White_Space includes the line breaks.
bool isWhitespaceOrNewlineUnit(char16_t u) { return !isSurrogate(u) && platform::text::isWhiteSpaceScalar(u); }
bool isLineBreakUnit(char16_t u) { return platform::text::isLineBreakScalar(u); }

double lineWidth(std::u16string_view text, const platform::Font& font) {
    return platform::TextLine::width(text, font);
}

Rect keycapAfter(const GhostTextLayout::Row& last, const GhostTextLayout::Input& input) {
    return Rect(last.penX + last.width + kKeycapGap,
                last.baselineY + input.baselineOffsetFromTop - (input.boxHeight + kKeycapHeight) / 2,
                input.keycapWidth, kKeycapHeight);
}

Rect contentBounds(const std::vector<GhostTextLayout::Row>& rows, const std::optional<Rect>& keycap,
                   const platform::Font& font) {
    Rect bounds = Rect::null();
    const double ascender = font.ascender();
    const double descender = font.descender();
    for (const auto& row : rows)
        bounds = bounds.united(
            Rect(row.penX - 3, row.baselineY + descender - 3, row.width + 6, ascender - descender + 6));
    if (keycap) bounds = bounds.united(keycap->insetBy(-3, -3));
    return bounds.isNull() ? Rect::zero() : bounds;
}

struct RowsResult {
    std::vector<GhostTextLayout::Row> rows;
    bool truncated = false;
    bool ok = false;
};

GhostTextLayout::Row makeRow(const std::u16string& text, long start, long end, double penX, double baselineY,
                             const platform::Font& font) {
    GhostTextLayout::Row row;
    row.utf16Range = TextRange{start, end - start};
    const std::u16string_view segment(text.data() + start, static_cast<std::size_t>(end - start));
    row.text = platform::text::fromUTF16(segment);
    row.penX = penX;
    row.baselineY = baselineY;
    row.width = end > start ? lineWidth(segment, font) : 0;
    return row;
}

RowsResult leftToRightRows(const GhostTextLayout::Input& input, const std::u16string& text, double penX,
                           double baselineY) {
    RowsResult result;
    const long length = static_cast<long>(text.size());
    const platform::Typesetter typesetter(text, input.font);
    const bool multiRow = input.allowsMultipleRows && input.linePitch && input.wrapBand;
    auto widthLimit = [&](double x) {
        if (!input.wrapBand) return kUnlimited;
        double w = input.wrapBand->upper - x;
        if (!multiRow) w -= input.keycapWidth;
        return std::max(0.0, w);
    };
    const long start0 = input.consumedUTF16;
    if (!multiRow) {
        long end = start0 + typesetter.suggestLineBreak(start0, widthLimit(penX));
        for (long i = start0; i < end; ++i)
            if (isLineBreakUnit(text[static_cast<std::size_t>(i)])) {
                end = i;
                break;
            }
        end = GhostTextLayout::wordStart(text, start0, end);
        bool truncated = false;
        if (end < length) {
            truncated = true;
            end = GhostTextLayout::trimmingTrailingWhitespace(text, start0, end);
        } else {
            end = length;
        }
        if (start0 >= end) return result;
        result.rows.push_back(makeRow(text, start0, end, penX, baselineY, input.font));
        result.truncated = truncated;
        result.ok = true;
        return result;
    }
    long start = start0;
    double x = penX;
    double y = baselineY;
    while (start < length) {
        if (result.rows.size() >= 6) return {};
        long end = start + typesetter.suggestLineBreak(start, widthLimit(x));
        const bool first = result.rows.empty();
        if (first) end = GhostTextLayout::wordStart(text, start, end);
        if (end <= start) {
            if (!first) return {};
            result.rows.push_back(makeRow(text, start, start, x, y, input.font));
        } else {
            result.rows.push_back(makeRow(text, start, end, x, y, input.font));
            start = end;
        }
        x = input.wrapBand->lower;
        y -= *input.linePitch;
    }
    result.ok = !result.rows.empty();
    return result;
}

std::optional<GhostTextLayout> attempt(const GhostTextLayout::Input& input) {
    const std::u16string text = platform::text::toUTF16(input.fullText);
    const long length = static_cast<long>(text.size());
    if (input.consumedUTF16 < 0 || input.consumedUTF16 >= length || !(input.boxHeight > 0)) return std::nullopt;
    const double baselineY = input.anchorTopLeft.y - input.baselineOffsetFromTop;
    GhostTextLayout layout{.rows = {}, .font = input.font};
    layout.boxHeight = input.boxHeight;
    layout.baselineOffsetFromTop = input.baselineOffsetFromTop;
    if (input.isRightToLeft) {
        for (long i = input.consumedUTF16; i < length; ++i)
            if (isLineBreakUnit(text[static_cast<std::size_t>(i)])) return std::nullopt;
        auto row = makeRow(text, input.consumedUTF16, length, 0, baselineY, input.font);
        row.penX = input.anchorTopLeft.x - row.width;
        if (input.keycapWidth > 0)
            layout.keycapFrame = Rect(row.penX - kKeycapGap - input.keycapWidth,
                                      baselineY + input.baselineOffsetFromTop - (input.boxHeight + kKeycapHeight) / 2,
                                      input.keycapWidth, kKeycapHeight);
        layout.rows.push_back(std::move(row));
        layout.contentBounds = contentBounds(layout.rows, layout.keycapFrame, layout.font);
        return layout;
    }
    const platform::Font& measuring = input.measuringFont ? *input.measuringFont : input.font;
    const double typedAdvance = platform::TextLine(text, measuring).offsetForStringIndex(input.consumedUTF16);
    auto rows = leftToRightRows(input, text, input.anchorTopLeft.x + typedAdvance, baselineY);
    if (!rows.ok) return std::nullopt;
    layout.rows = std::move(rows.rows);
    layout.isTruncated = rows.truncated;
    if (input.keycapWidth > 0) layout.keycapFrame = keycapAfter(layout.rows.back(), input);
    layout.contentBounds = contentBounds(layout.rows, layout.keycapFrame, layout.font);
    return layout;
}

}  // namespace

std::optional<GhostTextLayout> GhostTextLayout::make(const Input& input) {
    auto first = attempt(input);
    if (input.keycapWidth > 0 && (!first || first->isTruncated)) {
        Input copy = input;
        copy.keycapWidth = 0;
        if (auto second = attempt(copy)) return second;
    }
    return first;
}

std::string GhostTextLayout::renderedText() const {
    std::string out;
    for (const auto& row : rows) out += row.text;
    return out;
}

long GhostTextLayout::wordStart(const std::u16string& text, long lowerBound, long proposedBreak) {
    const long length = static_cast<long>(text.size());
    if (proposedBreak >= length || proposedBreak <= lowerBound) return proposedBreak;
    if (!isAlnumUnit(text[static_cast<std::size_t>(proposedBreak - 1)]) ||
        !isAlnumUnit(text[static_cast<std::size_t>(proposedBreak)]))
        return proposedBreak;
    for (long i = proposedBreak - 1; i >= lowerBound; --i)
        if (isWhitespaceOrNewlineUnit(text[static_cast<std::size_t>(i)])) return i + 1;
    return lowerBound;
}

long GhostTextLayout::trimmingTrailingWhitespace(const std::u16string& text, long lowerBound, long end) {
    while (end > lowerBound) {
        const char16_t u = text[static_cast<std::size_t>(end - 1)];
        if (u == u' ' || u == u'\t' || isSurrogate(u)) {
            --end;
            continue;
        }
        break;
    }
    return end;
}

bool operator==(const GhostTextLayout& a, const GhostTextLayout& b) {
    return a.rows == b.rows && a.font == b.font && a.boxHeight == b.boxHeight &&
           a.baselineOffsetFromTop == b.baselineOffsetFromTop && rectsEqual(a.keycapFrame, b.keycapFrame) &&
           a.isTruncated == b.isTruncated && rectsEqual(a.contentBounds, b.contentBounds);
}

HorizontalBand ghostTextHorizontalRange(const GhostTextHorizontalRangeInput& input) {
    const double screenLeft = input.screenVisibleFrame.minX() + 8;
    const double screenRight = input.screenVisibleFrame.maxX() - 8;
    double left = 0;
    double right = 0;
    const auto element = input.elementFrame ? std::optional<Rect>(input.elementFrame->standardized()) : std::nullopt;
    const auto field = input.inputFrame ? std::optional<Rect>(input.inputFrame->standardized()) : std::nullopt;
    if (element && element->width() > 40) {
        if (!input.lineStartX) {
            left = element->minX() + 4;
            right = element->maxX() - 4;
        } else {
            const double d = *input.lineStartX - element->minX();
            const double inset = (d >= 0 && d <= 60) ? d : 4;
            left = *input.lineStartX < element->minX() - 1 ? element->minX() + inset : *input.lineStartX;
            right = element->maxX() - inset;
        }
    } else if (field && field->width() > 40) {
        left = input.lineStartX ? *input.lineStartX : field->minX() + 4;
        right = field->maxX() - 4;
    } else {
        left = input.lineStartX ? *input.lineStartX : input.caretRect.minX();
        right = screenRight;
    }
    const double lower = std::min(screenRight, std::max(left, screenLeft));
    double upper = std::min(screenRight, right);
    if (upper < lower + 1) upper = lower + 1;
    return {lower, upper};
}

}  // namespace dravel
