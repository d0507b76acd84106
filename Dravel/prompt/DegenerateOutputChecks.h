#pragma once

// Checks for completions that are clean and visible but useless or harmful:
// no words, punctuation after a typed space, scaffolding, repetition, or a
// copy of what the user just typed. They run last in the output filter.

#include "Dravel/prompt/SuggestionSuppressionReason.h"

#include <optional>
#include <string_view>

namespace dravel {

// The reason of the first check that fires, in the order below; absent when
// the completion passes all of them.
std::optional<SuggestionSuppressionReason> degenerateOutputReason(std::string_view completion,
                                                                  std::string_view precedingText);

bool hasWordContent(std::string_view completion);
bool isPunctuationAfterTypedSpace(std::string_view completion, std::string_view precedingText);
bool looksLikeScaffolding(std::string_view completion, std::string_view precedingText);
bool isRepetitive(std::string_view completion);
bool copiesPrecedingWords(std::string_view completion, std::string_view precedingText);

}  // namespace dravel
