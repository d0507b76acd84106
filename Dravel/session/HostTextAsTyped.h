#pragma once

// A host application's text read as the user typed it. What a host shows
// for typed text is not always the characters that were typed: each host
// has its own spellings of a space and a line break, and every comparison
// of typed or inserted text with the host's text goes through this one
// place, so that those spellings are the same text:
//
//   host's spelling                          reads as   where
//   U+00A0 no-break space                    a space    rich text in browsers (Firefox's
//                                                       `contenteditable` keeps one at the end
//                                                       and in every run of typed spaces)
//   U+2029 paragraph, U+2028 line separator  line feed  Qt's text events, rich-text documents
//   carriage return + line feed, a lone      line feed  documents with Windows or classic
//   carriage return                                     line ends (Scintilla publishes them)
//
// Each spelling is one character and so is what it reads as, so character
// counts agree between a host's text and its typed reading. Canonically
// equivalent texts ("é" composed or not) are the same text as well.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class HostTextAsTyped {
public:
    // Allocates only when the text holds one of the host's spellings.
    explicit HostTextAsTyped(std::string_view hostText);
    HostTextAsTyped(const HostTextAsTyped&) = delete;
    HostTextAsTyped& operator=(const HostTextAsTyped&) = delete;

    // The text with each of the host's spellings replaced by what was typed.
    std::string_view view() const { return view_; }
    // The byte length of the host's text whose reading is the first
    // `viewBytes` bytes of `view()` (a character boundary of it).
    std::size_t hostBytes(std::size_t viewBytes) const;

    // Whether `hostText` begins with `typed`, both read as typed, ending on a
    // character boundary. `matchedHostBytes`, when given, receives the byte
    // length of the part of `hostText` that matched (only meaningful on true).
    static bool begins(std::string_view hostText, std::string_view typed, std::size_t* matchedHostBytes = nullptr);
    // Whether `liveHostText`, a field's text before the caret read now, reads
    // as `baseHostText`, read earlier, followed by what was typed since, the
    // snapshot's window of a long document having slid by it
    // (`suggestion_text::continuesText`), both read as typed. `typedFrom`,
    // when given, receives the byte offset in `liveHostText` where the typed
    // text begins (only meaningful on true).
    static bool continues(std::string_view liveHostText, std::string_view baseHostText,
                          std::size_t* typedFrom = nullptr);
    // Whether the two texts read the same, as typed.
    static bool same(std::string_view a, std::string_view b);

private:
    std::string_view host_;
    std::optional<std::string> storage_;
    std::string_view view_;
};

}  // namespace dravel
