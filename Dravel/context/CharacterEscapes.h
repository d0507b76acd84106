#pragma once

// What text written in an escaped or encoded form stands for, so that the
// secret patterns read a secret the same however it is spelled:
//
//  - HTML character references: "&#52;", "&#x34;" and named ones ("&nbsp;",
//    "&middot;"; the common ones without their semicolon too). A name the
//    table does not know stands for one symbol (U+FFFC), so that it parts
//    what stands around it as any separator would;
//  - percent-encoded bytes: "%20", "%E2%80%A2";
//  - backslash escapes: "\u0034", "\uD83D\uDE00", "\u{34}", "\U00000034",
//    the bytes "\x34" and "\064", and "\n", "\r", "\t".
//
// Escaped bytes are read a run at a time, and only where the whole run
// spells text in UTF-8: a run of random bytes (a key's, as a byte dump
// prints it) stays as written, for the key patterns to see. A reference or
// escape that stands for no character (a surrogate, a control character
// other than a line break or tab, a value past U+10FFFF) stays as written.
// Pure; any thread.

#include <cstddef>
#include <string_view>
#include <vector>

namespace dravel {

// One character an escape stands for, and where that escape starts.
struct EscapedScalar {
    char32_t scalar = 0;
    std::size_t start = 0;  // byte offset in the text
};

class CharacterEscapes {
public:
    CharacterEscapes() = delete;

    static constexpr bool mayStartAt(char c) { return c == '&' || c == '%' || c == '\\'; }

    struct Read {
        std::size_t end = 0;   // byte offset after what was read
        bool decoded = false;  // false: [start, end) stays as written
    };
    // Reads the escape, or run of escaped bytes, at `offset`: appends the
    // characters it stands for to `out` and answers its end; or answers the
    // end of a run of escaped bytes that spells no text (to be kept as
    // written, and not read again from a later byte of it); or {offset,
    // false} when no escape starts there.
    static Read read(std::string_view text, std::size_t offset, std::vector<EscapedScalar>& out);
};

}  // namespace dravel
