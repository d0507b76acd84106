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

// True when `live`, a field's text before the caret read now, reads as
// `base`, its text before the caret read earlier, followed by what was typed
// since: `base` is a prefix of `live` (`hasTextPrefix`), or `live` fills the
// snapshot's window (a long document's text, cut at its start) and begins
// where `base` goes on after some of its first characters, the window having
// slid by the typed text. `typedFrom`, when given, receives the byte offset
// in `live` where the typed text begins (only meaningful on true).
bool continuesText(std::string_view live, std::string_view base, std::size_t* typedFrom = nullptr);
// The same, for a `live` text rewritten from what the field gave (its
// host's spellings read as typed), told whether the field's own text
// filled the snapshot's window.
bool continuesText(std::string_view live, std::string_view base, bool liveFillsWindow, std::size_t* typedFrom);

// Whether a field's text before the caret, as read, fills the snapshot's
// window, so that it may have been cut at its start.
bool fillsFocusedTextWindow(std::string_view precedingText);

}  // namespace dravel::suggestion_text
