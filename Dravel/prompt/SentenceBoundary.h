#pragma once

#include <cstddef>
#include <string_view>

namespace dravel {

// True when the text ends a sentence: after trailing white space and closing
// marks (quotes, brackets) comes a terminator, or a full stop that ends a
// sentence.
bool endsAtSentenceBoundary(std::string_view text);

// Whether the full stop at byte offset `position` of `text` ends a sentence
// (not an abbreviation, an initial or a number).
bool isSentenceEndingPeriod(std::string_view text, std::size_t position);

}  // namespace dravel
