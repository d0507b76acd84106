#pragma once

// Line breaking of a text in one font: how much of the text from a given
// offset fits a width, greedy word wrap into lines, and truncation with an
// ellipsis. Break opportunities are ICU's line-break opportunities; a line
// always ends after a line-break character; whitespace at the end of a
// line hangs past the width and stays on that line. The text is shaped
// once; widths of pieces are read from that shaping.
//
// A Typesetter is an immutable value; it may be shared across threads.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/fonts/Font.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::platform {

class Typesetter {
public:
    Typesetter(std::string_view utf8, const Font& font);
    Typesetter(std::u16string text, const Font& font);

    const std::u16string& utf16() const { return text_; }
    long utf16Length() const { return static_cast<long>(text_.size()); }

    // The number of UTF-16 units from `start` that make the next line within
    // `width` points: up to the last break opportunity that fits (its
    // trailing whitespace not counted), or to the first line-break
    // character; when not even the first word fits, as many whole
    // characters as fit, at least one. 0 only at or after the end.
    long suggestLineBreak(long start, double width) const;

    // The lines of a greedy wrap at `width`, each a UTF-16 range; together
    // they cover the text. Empty text gives no lines.
    std::vector<TextRange> lines(double width) const;

    // The advance width of a UTF-16 range as shaped within the whole text.
    double width(TextRange range) const;

    // The text cut at the end to fit `width` with an ellipsis ("…") after
    // the last whole character that fits (trailing spaces dropped); the
    // text itself when it fits; empty when not even the ellipsis fits.
    static std::string truncatedTail(std::string_view utf8, const Font& font, double width);

private:
    double advanceUpTo(std::size_t begin, std::size_t end) const;

    Font font_;
    std::u16string text_;
    std::vector<double> positions_;    // logical caret positions
    std::vector<std::size_t> stops_;   // character boundaries
};

}  // namespace dravel::platform
