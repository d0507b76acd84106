#pragma once

// Text operations of the prompt and filter code that only they use, on top
// of the platform text module and the application's character classes
// (Dravel/base/TextHelpers.h). A "character" is a user-perceived character
// (extended grapheme cluster) and is classified by its first scalar, the way
// the platform's Character properties do. All are pure and never fail.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::prompt_text {

// ---- Scalars --------------------------------------------------------------

bool isControlScalar(char32_t c);  // general category Cc
bool isFormatScalar(char32_t c);   // general category Cf
// A character of the ICU regular-expression class "\s": tab, line feed,
// form feed, carriage return and the Z categories.
bool isRegexSpaceScalar(char32_t c);
// General category of a scalar as an ICU mask (U_GC_*_MASK).
unsigned generalCategoryMask(char32_t c);

// ---- Characters (judged by their first scalar) ---------------------------

bool isPunctuation(std::string_view ch);  // P*
bool isSymbol(std::string_view ch);       // S*
bool isUppercase(std::string_view ch);    // the Uppercase property
bool isLowercase(std::string_view ch);    // the Lowercase property

// Whether the character is one of a fixed set.
template <std::size_t N>
bool isOneOf(std::string_view ch, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), ch) != set.end();
}

// The first / last character, absent for an empty text.
std::optional<std::string_view> firstCharacter(std::string_view text);
std::optional<std::string_view> lastCharacter(std::string_view text);

// ---- Words ----------------------------------------------------------------

// The words: maximal runs of non-white-space characters (White_Space), as
// views into `text` (so a caller can cut the text after any word). With
// `maxSplits`, the text after the last allowed split is the final piece (it
// may begin with white space).
std::vector<std::string_view> whitespaceWords(std::string_view text,
                                              std::optional<std::size_t> maxSplits = std::nullopt);

// Maximal runs of letters, numbers and the straight apostrophe (U+0027);
// every other character separates.
std::vector<std::string_view> letterWords(std::string_view text);

// ---- Stable starts --------------------------------------------------------

// The text from its first anchor on, for a text whose front was cut at an
// arbitrary place (a window that slides as the user types). An anchor is a
// place the text itself marks, whatever lies before it: the start of a line,
// or else the start of a word that its own bytes pick (about one word in 32),
// or else the start of a sentence (a text of few words may hold no picked
// word).
// A front that moves on by a character or two therefore finds the same
// anchor again, and the texts cut there keep one start. Only the first
// `searchBytes` bytes are searched; without an anchor there the text is
// returned whole.
std::string_view fromFirstAnchor(std::string_view text, std::size_t searchBytes);

// ---- Editing in place -----------------------------------------------------

// Drops the first `n` characters (at most what is there).
void removeFirstCharacters(std::string& text, std::size_t n);
// Shorten a non-empty text by one character / one scalar (no-op when empty).
void removeLastCharacter(std::string& text);
void removeLastScalar(std::string& text);

// The longest run of scalars at the start that all satisfy the predicate.
std::string_view leadingScalarRun(std::string_view text, bool (*inSet)(char32_t));

}  // namespace dravel::prompt_text
