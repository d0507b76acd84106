#pragma once

// How the secret patterns see one scalar, decided by Unicode properties and
// data rather than by lists:
//
//  - format characters (general category Cf), combining marks (M), control
//    characters other than white space and every other default-ignorable
//    code point are hidden;
//  - white space is a blank (a tab stays a tab), line and paragraph breaks
//    (line feed, carriage return, vertical tab, form feed, U+0085, U+2028,
//    U+2029) are a line break;
//  - a decimal digit of any script is its ASCII digit; a dash of any kind
//    (Pd) is a hyphen-minus;
//  - a compatibility form (full-width and mathematical alphanumerics,
//    circled and parenthesised numbers, superscripts, ligatures) is its
//    compatibility decomposition (NFKD), each scalar of it folded again;
//  - a character whose confusable skeleton (ICU's spoof checker, on
//    Unicode's confusables data) equals an ASCII character's is that ASCII
//    character, in the original's case where the look-alikes differ in
//    case only (a Cyrillic capital "І" is "I", not "l").
//
// Every other character stays itself; ASCII always does. Of those, a letter
// is told apart as one that may stand for an ASCII letter (a letter of an
// alphabet such as Greek, Cyrillic or a Latin letter outside ASCII, which
// can pass for one in a word of ASCII letters although no confusables entry
// says so) or as another letter (ideographs, kana, Hangul: wide characters
// that never pass for one). Pure; any thread.

#include <array>
#include <cstdint>
#include <string_view>

namespace dravel {

struct FoldedScalar {
    enum class Kind : std::uint8_t { hidden, blank, tab, lineBreak, text };
    // What a character that stays itself (kind text, not ASCII) is.
    enum class Letter : std::uint8_t { none, mayStandForASCII, other };
    Kind kind = Kind::text;
    Letter letter = Letter::none;
    bool upper = false;          // an upper-case letter
    std::uint8_t length = 0;     // UTF-8 bytes of `bytes` (kind text)
    std::array<char, 30> bytes{};  // what it is seen as (kind text)

    std::string_view text() const { return {bytes.data(), length}; }
};

class ScalarFolder {
public:
    ScalarFolder() = delete;

    static FoldedScalar fold(char32_t scalar);

    // A character of another script that can be part of a token written in
    // ASCII: one that is hidden, folds to an ASCII letter or digit, or is a
    // letter that may stand for an ASCII one.
    static bool continuesASCIIToken(char32_t scalar);
};

}  // namespace dravel
