#pragma once

// How a completion joins the text before the caret: the separating space,
// the leading space of a shown suggestion, overlap with the typed words,
// repetition of the text after the caret, and the word-limit cut.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// Whether one space must stand between the typed text and the suggestion.
bool needsSeparatingSpace(std::string_view suggestion, std::string_view typedText, bool mode);

// The suggestion with its leading space removed, kept or added. The boundary
// text is the text before the caret the completion was generated for, given
// only when the engine's spacing is exact.
std::string suggestionWithAdjustedLeadingSpace(std::string_view suggestion, std::string_view precedingText,
                                               const std::optional<std::string>& boundaryText);

// True after typed white space when the suggestion's first character other
// than a space or no-break space is attaching punctuation.
bool suggestionStartsWithAttachingPunctuation(std::string_view suggestion, std::string_view precedingText);

// The completion without its leading words that repeat the last typed words
// (up to 15, compared ignoring case).
std::string trimmingOverlap(std::string_view completion, std::string_view precedingText);

// True when the completion repeats the start of the text after the caret.
bool completionRepeatsTrailingText(std::string_view completion, std::string_view trailingText);

// The text shortened to at most `maximumWords` words, preferably after a word
// that ends a clause (no earlier than `minimumWords`).
std::string trimmedToWordLimit(std::string_view text, std::int64_t minimumWords, std::int64_t maximumWords);

}  // namespace dravel
