#pragma once

// Text comparisons of the session-state records: canonically equivalent
// texts ("é" precomposed or decomposed) are the same text. Positions are
// UTF-8 byte offsets into the text. A host's own spellings of typed text
// (a no-break space for a space, its line breaks) are read as typed by
// HostTextAsTyped.h; character classes and grapheme walking are in
// Dravel/base/TextHelpers.h and the platform text module.

#include <cstddef>
#include <string_view>

namespace dravel::suggestion_text {

// True when `text` begins with `prefix` character by character under
// canonical equivalence: the prefix's end falls on a character boundary of
// the text. `matchedBytes`, when given, receives the byte length of the
// matching part of `text` (only meaningful on true).
bool hasTextPrefix(std::string_view text, std::string_view prefix, std::size_t* matchedBytes = nullptr);

}  // namespace dravel::suggestion_text
