#include "Dravel/base/TextHelpers.h"
#include "Dravel/writing/LetterCase.h"
#include "Dravel/writing/WritingAidsInterfaces.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

std::string droppingTrailingPartialWord(std::string_view input, std::size_t keepingAtLeast) {
    std::size_t length = text::graphemeCount(input);
    std::size_t floor = std::min(keepingAtLeast, length);
    if (floor == length) return std::string(input);

    std::string_view last = text::lastGrapheme(input);
    bool wordCharacter = isLetterCategoryCharacter(last) || isNumericCharacter(last) || last == "_" || last == "'" ||
                         last == "\u2019" || last == "-";
    if (!wordCharacter) return std::string(input);

    // The run of non-white-space characters at the end.
    std::size_t partialCount = 0;
    std::string_view partial;
    {
        auto characters = text::graphemes(input);
        std::size_t i = characters.size();
        while (i > 0) {
            const char32_t c = text::firstScalar(characters[i - 1]);
            if (text::contains(text::CharacterSet::whitespacesAndNewlines, c) ||
                text::contains(text::CharacterSet::newlines, c))
                break;
            --i;
        }
        partialCount = characters.size() - i;
        std::size_t begin = static_cast<std::size_t>(characters[i].data() - input.data());
        partial = input.substr(begin);
    }
    // Quoted words stay.
    if ((last == "'" && partial.starts_with("'")) || (last == "\u2019" && partial.starts_with("\u2018")))
        return std::string(input);
    return std::string(text::prefixGraphemes(input, std::max(floor, length - partialCount)));
}

}  // namespace dravel
