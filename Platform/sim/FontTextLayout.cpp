#include "Platform/sim/FontTextLayout.h"

#include "Platform/fonts/FontCatalog.h"
#include "Platform/sim/SimDesktop.h"

#include <algorithm>
#include <cmath>

namespace dravel::sim {

using platform::Font;
using platform::TextLine;

namespace {

// The units of a line without its trailing break.
long visibleLength(const std::u16string& text, const TextLayout::Line& line) {
    long length = line.length;
    while (length > 0 && isLayoutLineBreak(text[static_cast<std::size_t>(line.start + length - 1)])) --length;
    return length;
}

// Appends the lines of one paragraph [start, end) (no break inside), wrapped at `width`.
void wrapParagraph(const std::u16string& text, long start, long end, double width, const Font& face,
                   std::vector<TextLayout::Line>& out) {
    if (width <= 0 || end - start < 2) {
        out.push_back({start, end - start, false});
        return;
    }
    const TextLine paragraph(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), face);
    const auto& stops = paragraph.caretStops();
    long position = start;
    std::size_t stop = 0;
    while (position < end) {
        const double base = paragraph.offsetForStringIndex(position - start);
        while (stop < stops.size() && static_cast<long>(stops[stop]) + start <= position) ++stop;
        // The furthest character boundary whose caret still fits.
        long fits = -1;
        std::size_t k = stop;
        for (; k < stops.size(); ++k) {
            const long at = static_cast<long>(stops[k]) + start;
            if (paragraph.offsetForStringIndex(at - start) - base > width) break;
            fits = at;
        }
        if (k == stops.size()) {
            out.push_back({position, end - position, false});
            return;
        }
        if (fits <= position) fits = static_cast<long>(stops[stop]) + start;  // at least one character
        long lineEnd = fits;
        for (long i = fits; i > position; --i) {
            if (text[static_cast<std::size_t>(i - 1)] == u' ') {
                lineEnd = i;
                break;
            }
        }
        out.push_back({position, lineEnd - position, false});
        position = lineEnd;
    }
}

}  // namespace

std::optional<Font> FontTextLayout::face(const SimFont& font) {
    auto& catalog = platform::FontCatalog::shared();
    if (auto f = catalog.font(font.name, font.pointSize)) return f;
    if (auto f = catalog.font(font.family, platform::FaceRequest{}, font.pointSize)) return f;
    return catalog.systemFont(font.pointSize);
}

bool FontTextLayout::holds(const std::u16string& text, const SimFont& font) const {
    return cached_ && cached_->pointSize == font.pointSize && cached_->name == font.name &&
           cached_->family == font.family && cached_->text == text;
}

std::vector<TextLayout::Line> FontTextLayout::lines(const std::u16string& text, double width,
                                                    const SimFont& font) const {
    if (holds(text, font) && cached_->width == width) return cached_->lines;
    std::vector<Line> out;
    std::vector<std::optional<TextLine>> shaped;
    const auto f = face(font);
    const long n = static_cast<long>(text.size());
    long start = 0;
    if (cached_ && cached_->pointSize == font.pointSize && cached_->name == font.name &&
        cached_->family == font.family && cached_->width == width) {
        // An edit changes the lines from the one before the first changed
        // unit on (a line's break looks one word past its end); the lines
        // before it stay as they are.
        const auto mismatch = std::ranges::mismatch(cached_->text, text);
        const long common = static_cast<long>(mismatch.in1 - cached_->text.begin());
        std::size_t changed = 0;
        while (changed + 1 < cached_->lines.size() &&
               cached_->lines[changed].start + cached_->lines[changed].length <= common)
            ++changed;
        const std::size_t kept = changed >= 1 ? changed - 1 : 0;
        out.assign(cached_->lines.begin(), cached_->lines.begin() + static_cast<std::ptrdiff_t>(kept));
        shaped.assign(std::make_move_iterator(cached_->shaped.begin()),
                      std::make_move_iterator(cached_->shaped.begin() + static_cast<std::ptrdiff_t>(kept)));
        start = kept < cached_->lines.size() ? cached_->lines[kept].start : 0;
    }
    for (long i = start; i <= n; ++i) {
        const bool atEnd = i == n;
        if (!atEnd && !isLayoutLineBreak(text[static_cast<std::size_t>(i)])) continue;
        if (f) wrapParagraph(text, start, i, width, *f, out);
        else out.push_back({start, i - start, false});
        if (atEnd) break;
        long next = i + 1;  // CR LF is one break
        if (text[static_cast<std::size_t>(i)] == 0x0D && next < n && text[static_cast<std::size_t>(next)] == 0x0A) ++next;
        out.back().length = next - out.back().start;
        out.back().endsWithBreak = true;
        start = next;
        i = next - 1;
    }
    shaped.resize(out.size());
    cached_ = Cached{text, font.name, font.family, font.pointSize, width, out, std::move(shaped)};
    return out;
}

const TextLine* FontTextLayout::shapedLine(std::size_t index, const Font& face) const {
    auto& slot = cached_->shaped[index];
    if (!slot) {
        const Line& line = cached_->lines[index];
        slot.emplace(cached_->text.substr(static_cast<std::size_t>(line.start),
                                          static_cast<std::size_t>(visibleLength(cached_->text, line))),
                     face);
    }
    return &*slot;
}

double FontTextLayout::advance(const std::u16string& text, long from, long to, const SimFont& font) const {
    if (to <= from) return 0;
    const auto f = face(font);
    if (!f) return 0;
    if (holds(text, font)) {
        // Within one laid-out line: that line's own shaping, as it is drawn.
        for (std::size_t i = 0; i < cached_->lines.size(); ++i) {
            const Line& line = cached_->lines[i];
            if (from < line.start || from >= line.start + std::max<long>(line.length, 1)) continue;
            const long visible = visibleLength(text, line);
            if (to > line.start + line.length) break;
            const TextLine* shaped = shapedLine(i, *f);
            const long a = std::min(from - line.start, visible);
            const long b = std::min(to - line.start, visible);
            return shaped->offsetForStringIndex(b) - shaped->offsetForStringIndex(a);
        }
    }
    std::u16string piece;
    for (long i = from; i < to && i < static_cast<long>(text.size()); ++i) {
        const char16_t unit = text[static_cast<std::size_t>(i)];
        if (!isLayoutLineBreak(unit)) piece.push_back(unit);
    }
    return TextLine::width(std::u16string_view(piece), *f);
}

double FontTextLayout::lineHeight(const SimFont& font) const {
    const auto f = face(font);
    return f ? f->defaultLineHeight() : std::ceil(font.pointSize * 1.25);
}

}  // namespace dravel::sim
