#include "Dravel/writing/LetterCase.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace dravel {

namespace text = platform::text;

bool isNumericCharacter(std::string_view character) {
    if (character.empty()) return false;
    return (U_GET_GC_MASK(static_cast<UChar32>(text::firstScalar(character))) & U_GC_N_MASK) != 0;
}

bool isUppercaseCharacter(std::string_view character) {
    if (character.empty()) return false;
    if (text::scalarCount(character) == 1 &&
        u_hasBinaryProperty(static_cast<UChar32>(text::firstScalar(character)), UCHAR_UPPERCASE))
        return true;
    return text::uppercased(character) == character && text::lowercased(character) != character;
}

bool containsUppercaseCharacter(std::string_view s) {
    // Fast path: ASCII text needs no segmentation.
    if (text::isASCII(s)) return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    for (auto character : text::graphemes(s))
        if (isUppercaseCharacter(character)) return true;
    return false;
}

std::string matchingLetterCase(std::string_view typedWord, std::string_view correction,
                               const std::optional<std::string>& locale) {
    if (correction.empty()) return std::string(correction);
    std::vector<std::string_view> letters;
    for (auto character : text::graphemes(typedWord))
        if (isLetterCategoryCharacter(character)) letters.push_back(character);
    if (letters.empty()) return std::string(correction);
    std::string_view localeId = locale ? std::string_view(*locale) : std::string_view();
    if (letters.size() > 1 && std::all_of(letters.begin(), letters.end(), isUppercaseCharacter))
        return text::uppercased(correction, localeId);
    if (isUppercaseCharacter(letters.front())) {
        std::string_view first = text::firstGrapheme(correction);
        return text::uppercased(first, localeId) + std::string(correction.substr(first.size()));
    }
    return std::string(correction);
}

}  // namespace dravel
