#pragma once

// What one BackSpace removes in the text fields of a desktop whose
// applications lay their text out with Pango (GTK and its kin). A press
// removes the grapheme cluster before the caret, unless Pango marks the
// cluster's end as one where BackSpace deletes a character (it does after
// Indic clusters such as Devanagari "KA + VOWEL SIGN I" and after conjoining
// Hangul jamo; not after Latin, Greek or Cyrillic letters with their marks,
// nor after emoji sequences and flags): then the cluster is decomposed (NFD)
// and only its last code point goes, so such a cluster takes a press per
// code point.

#include <cstddef>
#include <string_view>

namespace dravel::platform::x11 {

class PangoBackspaceRule {
public:
    // How many BackSpace presses remove `text` (UTF-8) when it stands just
    // before the caret.
    static std::size_t pressesToDelete(std::string_view text);
};

}  // namespace dravel::platform::x11
