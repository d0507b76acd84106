#include "Dravel/base/TextHelpers.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

bool isLetterCharacter(std::string_view character) {
    return !character.empty() && text::isAlphabeticScalar(text::firstScalar(character));
}

bool isLetterCategoryCharacter(std::string_view character) {
    return !character.empty() && text::isLetterScalar(text::firstScalar(character));
}

bool isNumberCharacter(std::string_view character) {
    return !character.empty() && text::isNumericScalar(text::firstScalar(character));
}

bool isLetterOrNumberCharacter(std::string_view character) {
    if (character.empty()) return false;
    const char32_t c = text::firstScalar(character);
    return text::isAlphabeticScalar(c) || text::isNumericScalar(c);
}

bool isAlphanumericCharacter(std::string_view character) {
    return !character.empty() && text::contains(text::CharacterSet::alphanumerics, text::firstScalar(character));
}

bool isWhitespaceCharacter(std::string_view character) {
    return !character.empty() && text::isWhiteSpaceScalar(text::firstScalar(character));
}

bool isLineBreakCharacter(std::string_view character) {
    return !character.empty() && text::isLineBreakScalar(text::firstScalar(character));
}

std::string_view lastLine(std::string_view s) {
    // A line-break scalar always stands at the edge of its character (the
    // breaks are controls; CR LF is the only cluster of two), so scanning
    // scalars finds the same place as scanning characters.
    std::size_t offset = s.size();
    while (offset > 0) {
        std::size_t before = offset;
        if (text::isLineBreakScalar(text::decodePrevious(s, before))) return s.substr(offset);
        offset = before;
    }
    return s;
}

}  // namespace dravel
