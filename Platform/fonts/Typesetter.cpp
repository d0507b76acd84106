#include "Platform/fonts/Typesetter.h"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/fonts/Shaping.h"
#include "Platform/fonts/TextLine.h"

namespace dravel::platform {

namespace {

struct LineBreaks {
    UBreakIterator* iterator = nullptr;
    LineBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        iterator = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator = nullptr;
    }
    ~LineBreaks() {
        if (iterator) ubrk_close(iterator);
    }
};
thread_local LineBreaks tlsLineBreaks;

constexpr double kTolerance = 1e-6;

}  // namespace

Typesetter::Typesetter(std::string_view utf8, const Font& font) : font_(font) {
    shaping::toUTF16(utf8, text_);
    hb_buffer_t* buffer = shaping::shape(font_, text_);
    shaping::logicalCarets(buffer, text_, font_.unitsToPoints(), positions_, &stops_);
}

Typesetter::Typesetter(std::u16string text, const Font& font) : font_(font), text_(std::move(text)) {
    hb_buffer_t* buffer = shaping::shape(font_, text_);
    shaping::logicalCarets(buffer, text_, font_.unitsToPoints(), positions_, &stops_);
}

double Typesetter::advanceUpTo(std::size_t begin, std::size_t end) const {
    return positions_[end] - positions_[begin];
}

double Typesetter::width(TextRange range) const {
    const long n = utf16Length();
    const long begin = std::clamp<long>(range.location, 0, n);
    const long end = std::clamp<long>(range.location + std::max<long>(range.length, 0), begin, n);
    return advanceUpTo(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
}

long Typesetter::suggestLineBreak(long start, double width) const {
    const long n = utf16Length();
    if (start < 0) start = 0;
    if (start >= n) return 0;
    if (std::isnan(width)) width = 0;
    const std::size_t from = static_cast<std::size_t>(start);
    const double limit = width + kTolerance;

    // The first line-break character ends the line whatever the width.
    std::size_t hardEnd = static_cast<std::size_t>(n);
    for (std::size_t i = from; i < text_.size(); ++i) {
        if (shaping::isLineBreakUnit(text_[i])) {
            hardEnd = i + 1;
            if (text_[i] == u'\r' && i + 1 < text_.size() && text_[i + 1] == u'\n') hardEnd = i + 2;
            break;
        }
    }

    auto fits = [&](std::size_t end) {
        std::size_t visible = end;
        while (visible > from && shaping::isWhitespaceUnit(text_[visible - 1])) --visible;
        return advanceUpTo(from, visible) <= limit;
    };

    std::size_t best = 0;
    if (UBreakIterator* breaks = tlsLineBreaks.iterator) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(breaks, reinterpret_cast<const UChar*>(text_.data()), static_cast<int32_t>(text_.size()),
                     &status);
        if (U_SUCCESS(status)) {
            for (int32_t b = ubrk_following(breaks, static_cast<int32_t>(from)); b != UBRK_DONE;
                 b = ubrk_next(breaks)) {
                const std::size_t end = std::min(static_cast<std::size_t>(b), hardEnd);
                if (!fits(end)) break;
                best = end;
                if (end >= hardEnd) break;
            }
        }
    } else if (fits(hardEnd)) {
        best = hardEnd;
    }
    if (best > from) return static_cast<long>(best - from);

    // Not even the first word fits: whole characters, at least one.
    std::size_t end = 0;
    for (std::size_t stop : stops_) {
        if (stop <= from) continue;
        if (end == 0) {
            end = stop;  // the first character goes on the line regardless
            continue;
        }
        if (stop > hardEnd || advanceUpTo(from, stop) > limit) break;
        end = stop;
    }
    if (end == 0) end = static_cast<std::size_t>(n);
    return static_cast<long>(end - from);
}

std::vector<TextRange> Typesetter::lines(double width) const {
    std::vector<TextRange> out;
    long start = 0;
    while (start < utf16Length()) {
        const long count = suggestLineBreak(start, width);
        if (count <= 0) break;
        out.push_back(TextRange{start, count});
        start += count;
    }
    return out;
}

std::string Typesetter::truncatedTail(std::string_view utf8, const Font& font, double width) {
    if (TextLine::width(utf8, font) <= width + kTolerance) return std::string(utf8);
    static constexpr std::string_view kEllipsis = "\u2026";
    const double ellipsis = TextLine::width(kEllipsis, font);
    if (ellipsis > width + kTolerance) return {};
    Typesetter setter(utf8, font);
    const std::u16string& text = setter.text_;
    std::size_t keep = 0;
    for (std::size_t stop : setter.stops_) {
        if (stop == 0) continue;
        std::size_t visible = stop;
        while (visible > 0 && (text[visible - 1] == u' ' || text[visible - 1] == u'\t')) --visible;
        if (setter.advanceUpTo(0, visible) + ellipsis > width + kTolerance) break;
        keep = visible;
    }
    // The kept prefix back in UTF-8.
    std::string out(keep * 3 + kEllipsis.size(), '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(keep), 0xFFFD, nullptr,
                       &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    out.append(kEllipsis);
    return out;
}

}  // namespace dravel::platform
