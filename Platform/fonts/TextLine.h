#pragma once

// One line of text shaped in one font: its typographic width and bounds,
// its glyphs, and the mapping between UTF-16 offsets and x positions that
// caret placement needs. Shaping is HarfBuzz's, with kerning and the
// font's standard ligatures; the line runs in one direction, taken from
// its first strong character. Characters the font lacks are shaped with
// the font's missing-glyph box (no fallback to other fonts).
//
// A TextLine is an immutable value; it may be shared across threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/fonts/Font.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::platform {

struct Glyph {
    std::uint32_t id = 0;
    double x = 0;        // pen position from the line's origin, points
    double y = 0;        // offset above the baseline, points
    double advance = 0;  // points
    long cluster = 0;    // UTF-16 offset of the first character it draws
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// Glyphs of one font in visual order (left to right on the screen).
struct GlyphRun {
    TextRange utf16Range;
    bool isRightToLeft = false;
    std::vector<Glyph> glyphs;
};

class TextLine {
public:
    TextLine(std::string_view utf8, const Font& font);
    TextLine(std::u16string text, const Font& font);

    const Font& font() const { return font_; }
    const std::u16string& utf16() const { return text_; }
    long utf16Length() const { return static_cast<long>(text_.size()); }
    bool isRightToLeft() const { return rightToLeft_; }

    // Typographic bounds: the advance width (trailing whitespace included),
    // the ascent and descent (both positive) and the leading.
    double width() const { return width_; }
    double ascent() const { return font_.ascender(); }
    double descent() const { return -font_.descender(); }
    double leading() const { return font_.leading(); }

    const std::vector<GlyphRun>& runs() const { return runs_; }

    // The x of the caret before UTF-16 offset `index` (clamped to the
    // text); an offset inside a character gives the character's start.
    double offsetForStringIndex(long index) const;
    // The character boundary whose caret lies nearest to x (the earlier
    // one on a tie): 0 left of the text, the length right of it.
    long stringIndexForPosition(double x) const;
    // The UTF-16 offsets where a caret may stand, rising, 0 and the length
    // included.
    const std::vector<std::size_t>& caretStops() const { return stops_; }

    // Allocation-light helpers for per-keystroke measuring: they shape into
    // per-thread buffers and keep nothing.
    static double width(std::string_view utf8, const Font& font);
    static double width(std::u16string_view text, const Font& font);
    static double offsetForStringIndex(std::string_view utf8, long index, const Font& font);

private:
    void build();

    Font font_;
    std::u16string text_;
    double width_ = 0;
    bool rightToLeft_ = false;
    std::vector<GlyphRun> runs_;
    std::vector<double> carets_;  // visual x for every UTF-16 offset 0 ... length
    std::vector<std::size_t> stops_;
};

}  // namespace dravel::platform
