#pragma once

// Small text operations that the output filter, the seam checks and other
// parts of the application share, so that everyone counts and splits text the
// same way. "Character" means a user-perceived character (extended grapheme
// cluster); white space is the Unicode White_Space property of a character
// (spaces, tabs and line breaks). All are pure and never fail.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The words: maximal runs of non-white-space characters, as views into
// `text` (so a caller can cut the text after any word). With `maxSplits`, the
// text after the last allowed split is the final piece (it may begin with
// white space).
std::vector<std::string_view> whitespaceWords(std::string_view text,
                                              std::optional<std::size_t> maxSplits = std::nullopt);

// Maximal runs of letters, numbers and the straight apostrophe (U+0027);
// every other character separates.
std::vector<std::string_view> letterWords(std::string_view text);

// The first / last character, absent for an empty text.
std::optional<std::string_view> firstCharacter(std::string_view text);
std::optional<std::string_view> lastCharacter(std::string_view text);
// The scalar that ends the text, absent for an empty text.
std::optional<char32_t> lastScalar(std::string_view text);

// The last `n` characters, or the whole text when it is shorter.
std::string_view lastCharacters(std::size_t n, std::string_view text);
// The text after its first `n` characters (empty when it is shorter).
std::string_view droppingFirstCharacters(std::size_t n, std::string_view text);
// The text before its last `n` characters (empty when it is shorter).
std::string_view droppingLastCharacters(std::size_t n, std::string_view text);

// In-place forms. `removeFirstCharacters` takes at most what is there.
void removeFirstCharacters(std::string& text, std::size_t n);
// Shorten a non-empty text by one character / one scalar (no-op when empty).
void removeLastCharacter(std::string& text);
void removeLastScalar(std::string& text);

// The longest run of scalars at the start that all satisfy the predicate.
std::string_view leadingScalarRun(std::string_view text, bool (*inSet)(char32_t));
// Whether one of the scalars is a line break (U+000A..U+000D, U+0085,
// U+2028, U+2029).
bool containsLineBreak(std::string_view run);

}  // namespace dravel
