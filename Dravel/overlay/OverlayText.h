#pragma once

// Small text tests the overlay repeats: line-break characters, the caret
// line's text, end-of-line tests. Characters are grapheme clusters.

#include <string>
#include <string_view>

namespace dravel::overlay_text {

// U+000A to U+000D, U+0085, U+2028, U+2029.
bool isLineBreakScalar(char32_t scalar);
// The first character's first scalar is a line break.
bool beginsWithLineBreak(std::string_view text);
// The last character is exactly a line feed, a carriage return, U+2028 or
// U+2029 (carriage return + line feed is one other character).
bool endsWithSingleLineBreak(std::string_view text);
// Any character whose first scalar is a line break.
bool containsLineBreak(std::string_view text);
// The text after the last line-break character, or all of it.
std::string_view lastLine(std::string_view text);
// Only whitespace up to the next line break or the end.
bool isCaretAtEndOfLine(std::string_view trailingText);
std::size_t characterCount(std::string_view text);

}  // namespace dravel::overlay_text
