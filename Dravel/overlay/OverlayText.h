#pragma once

// Line tests of the overlay on the text around the caret. Characters are
// grapheme clusters; the line-break characters are those of
// Dravel/base/TextHelpers.h.

#include <string_view>

namespace dravel::overlay_text {

// The last character is exactly a line feed, a carriage return, U+2028 or
// U+2029 (carriage return + line feed is one other character).
bool endsWithSingleLineBreak(std::string_view text);
// Only whitespace up to the next line break or the end.
bool isCaretAtEndOfLine(std::string_view trailingText);

}  // namespace dravel::overlay_text
