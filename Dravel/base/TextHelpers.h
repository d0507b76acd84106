#pragma once

// The application's small text vocabulary on top of the platform text module
// (Platform/foundation/Text.h): what kind of character a user-perceived
// character (grapheme cluster) is, and where a text's last line starts.
//
// A character is judged by its first scalar, the way the platform's
// Character properties are; every test is false for empty text. The
// variants differ on purpose, so a caller names the one its rule asks for:
//
//   isLetterCharacter          Alphabetic (letters, letter numbers such as
//                              "Ⅱ", marks that are part of a script)
//   isLetterCategoryCharacter  general category L only
//   isNumberCharacter          any numeric type ("7", "½", "٣", "一")
//   isAlphanumericCharacter    the alphanumerics set: categories L, M and N
//   isWhitespaceCharacter      White_Space, line breaks included
//   isLineBreakCharacter       U+000A..U+000D, U+0085, U+2028, U+2029
//
// Nothing here allocates.

#include <cstddef>
#include <string_view>

namespace dravel {

bool isLetterCharacter(std::string_view character);
bool isLetterCategoryCharacter(std::string_view character);
bool isNumberCharacter(std::string_view character);
// isLetterCharacter or isNumberCharacter.
bool isLetterOrNumberCharacter(std::string_view character);
bool isAlphanumericCharacter(std::string_view character);
bool isWhitespaceCharacter(std::string_view character);
bool isLineBreakCharacter(std::string_view character);

// The text after its last line break, or all of it when it has none. A
// carriage return and line feed pair is one break.
std::string_view lastLine(std::string_view text);

// The byte offset of the last line-break scalar (isLineBreakCharacter's)
// that ends at or before byte `end`, or npos when there is none. Plain
// ASCII is stepped over without decoding.
std::size_t lastLineBreakBefore(std::string_view text, std::size_t end);

}  // namespace dravel
