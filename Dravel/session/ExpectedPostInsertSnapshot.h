#pragma once

// The field as it is expected to read after an insertion, predicted from the
// snapshot before it.

#include "Dravel/focus/FocusRecords.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A copy with the given text before the caret and an empty selection at
// `caretLocation` (UTF-16 units); everything else unchanged.
FocusedInputSnapshot withPrecedingText(const FocusedInputSnapshot& snapshot, std::string precedingText,
                                       long caretLocation);

// The snapshot after `count` UTF-16 units before the caret are replaced by
// `replacement`; absent for a count of 0 or less, more units than there are,
// or a cut inside a character.
std::optional<FocusedInputSnapshot> afterReplacing(const FocusedInputSnapshot& snapshot, long deletingUTF16Count,
                                                   std::string_view replacement);

// The snapshot after `inserted` is typed at the caret (caret moved by its
// UTF-16 length, never below 0).
FocusedInputSnapshot afterInserting(const FocusedInputSnapshot& snapshot, std::string_view inserted);

}  // namespace dravel
