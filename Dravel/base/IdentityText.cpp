#include "Dravel/base/IdentityText.h"

#include "Platform/foundation/Text.h"

namespace dravel::identity_text {

namespace text = platform::text;

bool isWhitespaceOrNewline(char32_t scalar) {
    return text::contains(text::CharacterSet::whitespacesAndNewlines, scalar);
}

std::string trimmedWhitespaceAndNewlines(std::string_view value) {
    return std::string(text::trimming(value, text::CharacterSet::whitespacesAndNewlines));
}

bool isBlank(std::string_view value) {
    return text::allScalars(value, text::CharacterSet::whitespacesAndNewlines);
}

std::string lowercased(std::string_view value) { return text::lowercased(value); }

std::string uppercased(std::string_view value) { return text::uppercased(value); }

std::string prefixCharacters(std::string_view value, std::size_t count) {
    if (value.size() <= count) return std::string(value);  // never more characters than bytes
    return std::string(text::prefixGraphemes(value, count));
}

std::size_t characterCount(std::string_view value) { return text::graphemeCount(value); }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (text::isASCII(a) && text::isASCII(b)) return false;
    return text::canonicallyEquivalent(a, b);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& locale) {
    const std::weak_ordering order = text::localizedCaseInsensitiveCompare(a, b, locale);
    if (order < 0) return -1;
    if (order > 0) return 1;
    return 0;
}

}  // namespace dravel::identity_text
