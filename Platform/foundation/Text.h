#pragma once

// The text module: counting, slicing and offset conversion of UTF-8 text in
// the three units the application works in, on ICU.
//
//  - bytes:      offsets into the UTF-8 std::string itself;
//  - UTF-16:     code units, the unit of the Accessibility API's offsets and
//                ranges (TextRange);
//  - scalars:    Unicode scalar values (code points);
//  - graphemes:  user-perceived characters (extended grapheme clusters, so
//                "e" + U+0301, a flag, an emoji ZWJ sequence and "\r\n" each
//                count as one).
//
// Tolerance rules, the same everywhere:
//  - Ill-formed UTF-8 (stray bytes, truncated sequences, surrogates encoded
//    in UTF-8) decodes as U+FFFD, one replacement per maximal ill-formed
//    subpart, exactly as ICU's converters do. So utf16Length(s) ==
//    toUTF16(s).size() for every input.
//  - A lone surrogate in UTF-16 input becomes U+FFFD (still one UTF-16 unit,
//    so offsets are kept).
//  - An offset past the end clamps to the end; a negative TextRange location
//    or length clamps to 0; an offset that falls inside a character (between
//    the two halves of a surrogate pair, or inside a cluster for grapheme
//    conversions) moves back to the start of that character.
// Nothing here throws or crashes on bad input.
//
// Counting and offset functions take std::string_view and do not allocate
// (grapheme functions reuse one ICU break iterator per thread). Slicing
// functions return views into the argument.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/Geometry.h"
#include "Platform/foundation/GraphemeWalker.h"

namespace dravel::platform::text {

// A half-open range of UTF-8 byte offsets [begin, end).
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t length() const { return end - begin; }
    bool empty() const { return begin == end; }
    std::string_view of(std::string_view s) const { return s.substr(begin, end - begin); }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// ---- Counting -------------------------------------------------------------

std::size_t utf16Length(std::string_view s);
std::size_t scalarCount(std::string_view s);
std::size_t graphemeCount(std::string_view s);
std::size_t utf16Length(char32_t scalar);  // 1 or 2
bool isASCII(std::string_view s);

// ASCII classes of one byte, whatever the C locale says.
constexpr bool isASCIIUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isASCIILower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isASCIILetter(char c) { return isASCIIUpper(c) || isASCIILower(c); }
constexpr bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isASCIIHexDigit(char c) { return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isASCIIAlphanumeric(char c) { return isASCIILetter(c) || isASCIIDigit(c); }
// The value of a hex digit, or -1 for any other byte.
constexpr int asciiHexDigitValue(char c) {
    if (isASCIIDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- Conversion -----------------------------------------------------------

std::u16string toUTF16(std::string_view s);
std::string fromUTF16(std::u16string_view s);
std::string fromScalar(char32_t scalar);  // invalid scalars give U+FFFD
void appendScalar(std::string& out, char32_t scalar);
std::vector<char32_t> scalars(std::string_view s);

// Decodes the scalar starting at byte `offset` (which must be < s.size())
// and advances `offset` past it. Ill-formed input yields U+FFFD.
char32_t decodeNext(std::string_view s, std::size_t& offset);
// Decodes the scalar ending at byte `offset` (which must be > 0) and moves
// `offset` back to its start.
char32_t decodePrevious(std::string_view s, std::size_t& offset);
// The first / last scalar of the text; 0 for empty text.
char32_t firstScalar(std::string_view s);
char32_t lastScalar(std::string_view s);

// ---- Offset conversion (all clamp, see above) -----------------------------

std::size_t byteOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset);
std::size_t utf16OffsetForByteOffset(std::string_view s, std::size_t byteOffset);
std::size_t byteOffsetForScalarOffset(std::string_view s, std::size_t scalarOffset);
std::size_t scalarOffsetForByteOffset(std::string_view s, std::size_t byteOffset);
// Between scalar offsets (the unit of AT-SPI's text offsets) and UTF-16
// offsets, in one pass over the text's start.
std::size_t utf16OffsetForScalarOffset(std::string_view s, std::size_t scalarOffset);
std::size_t scalarOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset);
std::size_t byteOffsetForGraphemeOffset(std::string_view s, std::size_t graphemeOffset);
// Whole graphemes that end at or before the byte offset.
std::size_t graphemeOffsetForByteOffset(std::string_view s, std::size_t byteOffset);
std::size_t utf16OffsetForGraphemeOffset(std::string_view s, std::size_t graphemeOffset);
// Whole graphemes that end at or before the UTF-16 offset.
std::size_t graphemeOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset);
// A UTF-16 range as a byte range (both ends clamped).
ByteRange byteRangeForUTF16Range(std::string_view s, TextRange range);
TextRange utf16RangeForByteRange(std::string_view s, ByteRange range);

// ---- Slicing --------------------------------------------------------------

std::string_view prefixUTF16(std::string_view s, std::size_t utf16Count);
std::string_view suffixUTF16(std::string_view s, std::size_t utf16Count);
std::string_view dropFirstUTF16(std::string_view s, std::size_t utf16Count);
std::string_view substringUTF16(std::string_view s, TextRange range);

std::string_view prefixScalars(std::string_view s, std::size_t count);
std::string_view suffixScalars(std::string_view s, std::size_t count);

std::string_view prefixGraphemes(std::string_view s, std::size_t count);
std::string_view suffixGraphemes(std::string_view s, std::size_t count);
std::string_view dropFirstGraphemes(std::string_view s, std::size_t count);
std::string_view dropLastGraphemes(std::string_view s, std::size_t count);
std::string_view substringGraphemes(std::string_view s, std::size_t start, std::size_t count);
std::vector<std::string_view> graphemes(std::string_view s);
// The last / first grapheme (empty for empty text).
std::string_view lastGrapheme(std::string_view s);
std::string_view firstGrapheme(std::string_view s);
// True when s begins with `prefix` byte for byte and the prefix ends on a
// grapheme boundary of s (so "e" is not a prefix of "e\u0301").
bool hasGraphemePrefix(std::string_view s, std::string_view prefix);

// ---- Widening to whole characters ----------------------------------------

// The grapheme boundary at or before / at or after a byte offset.
std::size_t graphemeBoundaryAtOrBefore(std::string_view s, std::size_t byteOffset);
std::size_t graphemeBoundaryAtOrAfter(std::string_view s, std::size_t byteOffset);
bool isGraphemeBoundary(std::string_view s, std::size_t byteOffset);

// The smallest UTF-16 range made of whole grapheme clusters that covers
// `range` (an empty range inside a cluster widens to that cluster; an empty
// range on a boundary stays empty). Clamped to the text.
TextRange rangeOfComposedCharacterSequences(std::string_view s, TextRange range);
// The UTF-16 range of the grapheme cluster that contains `utf16Offset`
// (empty at the end of the text).
TextRange rangeOfComposedCharacterSequence(std::string_view s, std::size_t utf16Offset);

// ---- Character sets -------------------------------------------------------

enum class CharacterSet {
    whitespaces,              // Zs and U+0009
    whitespacesAndNewlines,   // Z*, U+000A..U+000D, U+0085 and U+0009
    newlines,                 // U+000A..U+000D, U+0085, U+2028, U+2029
    letters,                  // L* and M*
    decimalDigits,            // Nd
    alphanumerics,            // L*, M* and N*
    punctuationCharacters,    // P*
    symbols,                  // S*
    uppercaseLetters,         // Lu and Lt
    lowercaseLetters,         // Ll
    controlCharacters,        // Cc and Cf
};

bool contains(CharacterSet set, char32_t scalar);
// True when every scalar of s is in the set (true for empty text).
bool allScalars(std::string_view s, CharacterSet set);
bool anyScalar(std::string_view s, CharacterSet set);

// A set of scalars given as a test, for the sets above none of them names.
using ScalarPredicate = bool (*)(char32_t);

std::string_view trimming(std::string_view s, CharacterSet set);
std::string_view trimmingStart(std::string_view s, CharacterSet set);
std::string_view trimmingEnd(std::string_view s, CharacterSet set);
std::string_view trimming(std::string_view s, ScalarPredicate inSet);
std::string_view trimmingStart(std::string_view s, ScalarPredicate inSet);
std::string_view trimmingEnd(std::string_view s, ScalarPredicate inSet);
inline std::string_view trimmingWhitespace(std::string_view s) {
    return trimming(s, CharacterSet::whitespacesAndNewlines);
}

// ---- Scalar properties ----------------------------------------------------
//
// Unicode properties of one scalar, as the platform's Character properties
// read them from a character's first scalar.

bool isWhiteSpaceScalar(char32_t scalar);  // White_Space: spaces, tab and line breaks
bool isAlphabeticScalar(char32_t scalar);  // Alphabetic: letters, letter numbers, some marks
bool isNumericScalar(char32_t scalar);     // Numeric_Type other than None
bool isUppercaseScalar(char32_t scalar);   // Uppercase
bool isLowercaseScalar(char32_t scalar);   // Lowercase
bool isLetterScalar(char32_t scalar);      // general category L only (no marks)
// U+000A..U+000D, U+0085, U+2028, U+2029: CharacterSet::newlines.
constexpr bool isLineBreakScalar(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}
// Any scalar of s is a line break.
bool containsLineBreak(std::string_view s);

// ---- ASCII case -----------------------------------------------------------
//
// For texts that are ASCII by contract (identifiers, keys, file extensions,
// font and label names): only A-Z and a-z are related, every other byte
// compares as itself. Nothing here allocates except asciiLowercased.

constexpr char asciiLowercased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string asciiLowercased(std::string_view s);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);
bool hasPrefixIgnoringASCIICase(std::string_view s, std::string_view prefix);
bool containsIgnoringASCIICase(std::string_view haystack, std::string_view needle);

// ---- Case mapping (full mappings: "ß" uppercases to "SS") -----------------

// Locale-independent (root locale).
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Every word (a run delimited by whitespace and newlines) gets its first
// character in title case and the rest in lower case.
std::string capitalized(std::string_view s);
// With a locale identifier such as "tr" or "en_US" ("" is the root locale).
std::string lowercased(std::string_view s, std::string_view locale);
std::string uppercased(std::string_view s, std::string_view locale);
std::string capitalized(std::string_view s, std::string_view locale);
// Full case folding (for caseless matching).
std::string caseFolded(std::string_view s);

// ---- Normalisation and comparison -----------------------------------------

std::string normalizedNFC(std::string_view s);
std::string normalizedNFD(std::string_view s);
// True when the two texts are canonically equivalent ("é" == "e\u0301"),
// the equality of the platform's String type.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// Case-insensitive equality by full case folding (locale-independent).
bool caseInsensitiveEquals(std::string_view a, std::string_view b);
// Localized case-insensitive ordering (collation that ignores case but not
// accents) in the given locale ("" = root).
std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   std::string_view locale = "");
// Case-insensitive search by full case folding. The found range is in bytes
// of `haystack` and starts and ends on scalar boundaries. An empty needle is
// found at 0.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
bool hasPrefixCaseInsensitive(std::string_view s, std::string_view prefix);
bool hasSuffixCaseInsensitive(std::string_view s, std::string_view suffix);
struct CaseInsensitiveMatch {
    bool found = false;
    ByteRange range;
};
CaseInsensitiveMatch findCaseInsensitive(std::string_view haystack, std::string_view needle);

// ---- Words (ICU word break rules) -----------------------------------------

// Every word-break position in bytes, including 0 and s.size().
std::vector<std::size_t> wordBoundaries(std::string_view s, std::string_view locale = "");
// The segments that are words (letters, numbers, ideographs), not spaces or
// punctuation.
std::vector<ByteRange> wordRanges(std::string_view s, std::string_view locale = "");
bool isWordBoundary(std::string_view s, std::size_t byteOffset, std::string_view locale = "");

}  // namespace dravel::platform::text
