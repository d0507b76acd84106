#pragma once

// Text comparisons of the session-state records that see the host's text as
// the user does: a no-break space reads as a space, and canonically
// equivalent texts ("é" precomposed or decomposed) are the same text.
// Positions are UTF-8 byte offsets into the text. Character classes and
// grapheme walking are in Dravel/base/TextHelpers.h and the platform text
// module.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::suggestion_text {

// The text with every no-break space (U+00A0) replaced by a space; allocates
// only when the text holds one.
class SpacedText {
public:
    explicit SpacedText(std::string_view text);
    SpacedText(const SpacedText&) = delete;
    SpacedText& operator=(const SpacedText&) = delete;
    std::string_view view() const { return view_; }

private:
    std::optional<std::string> storage_;
    std::string_view view_;
};

// True when `text` begins with `prefix` character by character under
// canonical equivalence: the prefix's end falls on a character boundary of
// the text. `matchedBytes`, when given, receives the byte length of the
// matching part of `text` (only meaningful on true).
bool hasTextPrefix(std::string_view text, std::string_view prefix, std::size_t* matchedBytes = nullptr);

// True when `live`, a field's text before the caret read now, reads as
// `base`, its text before the caret read earlier, followed by what was typed
// since: `base` is a prefix of `live` (`hasTextPrefix`), or `live` fills the
// snapshot's window (a long document's text, cut at its start) and begins
// where `base` goes on after some of its first characters, the window having
// slid by the typed text. `typedFrom`, when given, receives the byte offset
// in `live` where the typed text begins (only meaningful on true).
bool continuesText(std::string_view live, std::string_view base, std::size_t* typedFrom = nullptr);

}  // namespace dravel::suggestion_text
