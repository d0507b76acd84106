#include "Dravel/writing/CurrentWordSpellChecker.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/writing/LetterCase.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

// Characters of addresses, paths, markup and code.
constexpr std::u32string_view kExcludedCharacters = U"@/\\_:.#<>()[]{}$%^*=+|~`";
static_assert(kExcludedCharacters.size() == 24);

}  // namespace

CurrentWordSpellChecker::CurrentWordSpellChecker(platform::SpellChecker& spellChecker, std::int64_t documentTag,
                                                 std::optional<std::string> language)
    : spellChecker_(spellChecker), documentTag_(documentTag), language_(std::move(language)) {}

bool CurrentWordSpellChecker::isCheckableWord(std::string_view word) {
    auto characters = text::graphemes(word);
    if (characters.size() < 2) return false;
    for (char32_t c : text::scalars(word))
        if (kExcludedCharacters.find(c) != std::u32string_view::npos) return false;
    bool anyLetter = false;
    bool allUpper = true;
    for (auto character : characters) {
        if (isNumericCharacter(character)) return false;
        if (isLetterCategoryCharacter(character)) {
            anyLetter = true;
            if (!isUppercaseCharacter(character)) allUpper = false;
        }
    }
    return !(anyLetter && allUpper);
}

std::optional<std::string> CurrentWordSpellChecker::trailingWord(std::string_view input) const {
    if (input.empty()) return std::nullopt;
    std::size_t end = input.size();
    std::size_t offset = end;
    if (text::contains(text::CharacterSet::whitespacesAndNewlines, text::decodePrevious(input, offset)))
        return std::nullopt;
    std::size_t start = end;
    while (start > 0) {
        std::size_t before = start;
        if (text::contains(text::CharacterSet::whitespacesAndNewlines, text::decodePrevious(input, before))) break;
        start = before;
    }
    std::string_view candidate = input.substr(start);
    if (!isCheckableWord(candidate)) return std::nullopt;
    return std::string(candidate);
}

bool CurrentWordSpellChecker::isMisspelled(std::string_view word) const {
    if (word.empty()) return false;
    auto range = spellChecker_.checkSpelling(word, 0, language_, documentTag_);
    return range && range->location == 0 && static_cast<std::size_t>(range->length) == text::utf16Length(word);
}

std::vector<std::string> CurrentWordSpellChecker::guesses(std::string_view word) const {
    if (word.empty()) return {};
    platform::TextRange range{0, static_cast<long>(text::utf16Length(word))};
    return spellChecker_.guesses(word, range, language_, documentTag_);
}

std::optional<std::string> CurrentWordSpellChecker::correction(std::string_view word) const {
    std::string loweredWord = text::lowercased(word);
    for (const auto& raw : guesses(word)) {
        std::string_view guess = text::trimmingWhitespace(raw);
        if (guess.empty()) continue;
        if (text::lowercased(guess) == loweredWord) continue;
        if (guess.find(' ') != std::string_view::npos) continue;
        return matchingLetterCase(word, guess);
    }
    return std::nullopt;
}

}  // namespace dravel
