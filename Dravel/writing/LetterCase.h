#pragma once

// Letter-case helpers of the writing aids. A character counts as upper-case
// when it is a single scalar with the Uppercase property, or when
// upper-casing leaves it unchanged while lower-casing changes it.

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

bool isUppercaseCharacter(std::string_view character);
// Whether any character of the text is upper-case.
bool containsUppercaseCharacter(std::string_view text);
// A character whose first scalar is of general category N (for letters, see
// isLetterCategoryCharacter in Dravel/base/TextHelpers.h).
bool isNumericCharacter(std::string_view character);

// The correction in the typed word's letter case: all capitals when the
// typed word has more than one letter, all upper-case; a capital first
// character when its first letter is upper-case; else unchanged. Never
// lower-cases. `locale` is an ICU identifier ("tr"); none for the root.
std::string matchingLetterCase(std::string_view typedWord, std::string_view correction,
                               const std::optional<std::string>& locale = std::nullopt);

}  // namespace dravel
