#include "Dravel/base/TextHelpers.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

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
    std::size_t at = lastLineBreakBefore(s, s.size());
    if (at == std::string_view::npos) return s;
    text::decodeNext(s, at);
    return s.substr(at);
}

std::size_t lastLineBreakBefore(std::string_view s, std::size_t end) {
    std::size_t offset = std::min(end, s.size());
    while (offset > 0) {
        const auto byte = static_cast<unsigned char>(s[offset - 1]);
        if (byte < 0x80) {
            // An ASCII byte is a scalar of its own.
            if (text::isLineBreakScalar(byte)) return offset - 1;
            --offset;
            continue;
        }
        std::size_t before = offset;
        if (text::isLineBreakScalar(text::decodePrevious(s, before))) return before;
        offset = before;
    }
    return std::string_view::npos;
}

}  // namespace dravel
