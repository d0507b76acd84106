#include "Dravel/suggestion/SuggestionTypoCheck.h"

#include "Dravel/settings/SpellingDictionaryLanguage.h"

#include <vector>

namespace dravel {

std::optional<SuggestionTypoCheck::Typo> SuggestionTypoCheck::typoBefore(std::string_view precedingText) const {
    const TrailingWordReading& reader = spellChecker_;
    std::optional<CompletedWord> completed = trailingCompletedWord(precedingText, reader);
    if (!completed) return std::nullopt;
    if (!spellChecker_.isMisspelled(completed->word)) return std::nullopt;

    std::vector<SpellingDictionaryLanguage> languages;
    languages.reserve(settings_.enabledSpellingDictionaryCodes.size());
    for (const auto& code : settings_.enabledSpellingDictionaryCodes)
        if (auto language = parseSpellingDictionaryLanguage(code)) languages.push_back(*language);

    std::optional<std::string> correction;
    if (auto language = languageResolver_.resolveLanguage(precedingText, completed->word, languages))
        correction = symSpell_.correction(completed->word, *language);
    if (!correction) correction = spellChecker_.correction(completed->word);
    return Typo{std::move(*completed), std::move(correction)};
}

bool SuggestionTypoCheck::endsWithMisspelledWord(std::string_view precedingText) const {
    const TrailingWordReading& reader = spellChecker_;
    const auto completed = trailingCompletedWord(precedingText, reader);
    return completed && spellChecker_.isMisspelled(completed->word);
}

}  // namespace dravel
