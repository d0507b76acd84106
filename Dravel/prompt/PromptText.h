#pragma once

// Character-level helpers of the prompt and filter code. A "character" is a
// user-perceived character (extended grapheme cluster) and is classified by
// its first scalar, the way the platform's Character properties do: letter
// (Alphabetic), number (any numeric type), white space (White_Space),
// punctuation (P*), symbol (S*), upper and lower case (the case properties).

#include <cstddef>
#include <string>
#include <string_view>

namespace dravel::prompt_text {

// ---- Scalars --------------------------------------------------------------

bool isAlphabeticScalar(char32_t c);
bool isNumericScalar(char32_t c);
bool isWhiteSpaceScalar(char32_t c);
bool isPunctuationScalar(char32_t c);
bool isSymbolScalar(char32_t c);
bool isUppercaseScalar(char32_t c);
bool isLowercaseScalar(char32_t c);
bool isControlScalar(char32_t c);  // general category Cc
bool isFormatScalar(char32_t c);   // general category Cf
// U+000A..U+000D, U+0085, U+2028, U+2029.
bool isNewlineScalar(char32_t c);
// Space, tab and the other Zs characters.
bool isHorizontalWhitespaceScalar(char32_t c);
// The union of the two above.
bool isWhitespaceOrNewlineScalar(char32_t c);
// A character of the ICU regular-expression class "\s": tab, line feed,
// form feed, carriage return and the Z categories.
bool isRegexSpaceScalar(char32_t c);
// Letters, marks and numbers (L*, M*, N*).
bool isAlphanumericScalar(char32_t c);
// General category of a scalar as an ICU mask (U_GC_*_MASK).
unsigned generalCategoryMask(char32_t c);

// The first scalar of a text; 0 for an empty text.
char32_t firstScalar(std::string_view s);
// The last scalar of a text; 0 for an empty text.
char32_t lastScalar(std::string_view s);

// ---- Characters (judged by their first scalar) ---------------------------

inline bool isLetter(std::string_view ch) { return !ch.empty() && isAlphabeticScalar(firstScalar(ch)); }
inline bool isNumber(std::string_view ch) { return !ch.empty() && isNumericScalar(firstScalar(ch)); }
inline bool isWhitespace(std::string_view ch) { return !ch.empty() && isWhiteSpaceScalar(firstScalar(ch)); }
inline bool isPunctuation(std::string_view ch) { return !ch.empty() && isPunctuationScalar(firstScalar(ch)); }
inline bool isSymbol(std::string_view ch) { return !ch.empty() && isSymbolScalar(firstScalar(ch)); }
inline bool isUppercase(std::string_view ch) { return !ch.empty() && isUppercaseScalar(firstScalar(ch)); }
inline bool isLowercase(std::string_view ch) { return !ch.empty() && isLowercaseScalar(firstScalar(ch)); }

// ---- Grapheme walking -----------------------------------------------------

// Walks the grapheme boundaries of one UTF-8 text (byte offsets). Runs of
// plain ASCII are stepped without ICU. Walkers may be nested; each borrows
// its own break iterator from a per-thread pool.
class GraphemeWalker {
public:
    explicit GraphemeWalker(std::string_view s);
    ~GraphemeWalker();
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    std::string_view text() const { return s_; }
    // The boundary after the character that starts at `offset` (a boundary);
    // s.size() at the end.
    std::size_t next(std::size_t offset);
    // The boundary before `offset` (a boundary); 0 at the start.
    std::size_t previous(std::size_t offset);
    // The character that starts / ends at a boundary.
    std::string_view characterAt(std::size_t offset) { return s_.substr(offset, next(offset) - offset); }
    std::string_view characterBefore(std::size_t offset) {
        std::size_t p = previous(offset);
        return s_.substr(p, offset - p);
    }
    bool isBoundary(std::size_t offset);

private:
    void* iterator();
    std::string_view s_;
    void* iterator_ = nullptr;
};

// Number of characters.
std::size_t characterCount(std::string_view s);

// True when `s` begins with `prefix` character for character (the bytes
// agree and the prefix ends on a character boundary of `s`).
bool hasCharacterPrefix(std::string_view s, std::string_view prefix);

}  // namespace dravel::prompt_text
