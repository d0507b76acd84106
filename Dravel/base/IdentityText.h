#pragma once

#include <string>
#include <string_view>

// Small Unicode text helpers used by the identity and settings helpers
// (trimming, case mapping, character-count cuts, canonical comparison). They
// work on UTF-8 and run on ICU.
namespace dravel::identity_text {

// True for the characters that the platform counts as white space and line
// breaks (Unicode White_Space).
bool isWhitespaceOrNewline(char32_t scalar);

// The text without white space and line breaks at both ends.
std::string trimmedWhitespaceAndNewlines(std::string_view text);
bool isBlank(std::string_view text);

// Full, locale-independent case mapping.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters).
std::string prefixCharacters(std::string_view text, std::size_t count);
std::size_t characterCount(std::string_view text);

// Equal under Unicode canonical equivalence (composed and decomposed forms
// of the same letters are equal).
bool canonicallyEqual(std::string_view a, std::string_view b);

// Locale-aware, case-insensitive ordering as the user's language sorts:
// negative, zero or positive. `locale` is an ICU locale id ("" for the
// root locale).
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& locale = "");

}  // namespace dravel::identity_text
