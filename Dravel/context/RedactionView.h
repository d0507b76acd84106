#pragma once

// The text as the secret patterns see it, one normalisation for every text
// the redactor checks (clipboard, window title, recognised screen text,
// typing history):
//
//  - escapes read as what they stand for (CharacterEscapes: HTML character
//    references, percent-encoded bytes, backslash escapes);
//  - every scalar folded by its Unicode properties (ScalarFolder: hidden
//    characters left out, digits of any script, dashes, compatibility forms
//    and look-alike letters made ASCII);
//  - in a word written mostly in ASCII letters and digits, each letter of
//    another script that may stand for an ASCII letter (one ICU's
//    confusables data has no ASCII skeleton for) seen as "x" or "X", so that
//    a token with such a letter is seen whole;
//  - the stretches that can break a secret apart shown as one character each:
//    - "\n": a run of blanks and line breaks that holds a line break (a lone
//      carriage return, a blank line, indentation), together with the quote
//      markers (">") and table bars ("|") that follow a line break in it;
//    - "\t": any other run of blanks and bars that holds a tab, a bar or
//      several blanks (table cells, columns);
//    - " ": a single blank.
//
// So "4111 1111\r\n> 1111 1111" is seen as "4111 1111\n1111 1111",
// "| ghp_abcdefghij | klmnopqrst |" as "\tghp_abcdefghij\tklmnopqrst\t" and
// "4111&nbsp;1111%201111" as "4111 1111 1111".
//
// A range found in the view maps back onto the original text, so that a
// secret written with escaped, hidden, look-alike or spread-out characters
// is replaced where it stands in the original. Linear in the text. Pure;
// any thread.

#include "Platform/foundation/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class RedactionView {
public:
    explicit RedactionView(std::string_view original);

    const std::string& text() const { return text_; }
    // The original bytes behind a byte range of the view: from the start of
    // the character behind its first byte to the start of the character
    // behind the byte after it (so hidden characters right after the range
    // go with it, and the blanks of a following break do not).
    platform::text::ByteRange originalRange(platform::text::ByteRange viewRange) const;

private:
    // A letter of another script in the view, kept as itself.
    struct ForeignLetter {
        std::uint32_t at = 0;       // byte offset in text_
        std::uint8_t length = 0;    // its UTF-8 bytes
        bool mayStandForASCII = false;
        bool upper = false;
    };

    void append(std::string_view seen, std::size_t originalStart);
    void seeLookAlikesInASCIIWords();

    std::string text_;
    std::vector<std::uint32_t> originalStart_;  // per byte of text_, and one past the end
    std::vector<ForeignLetter> foreignLetters_;
};

}  // namespace dravel
