#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"

#include <cstddef>

namespace dravel {

namespace {

struct LanguageInfo {
    std::string_view englishName;
    std::string_view pickerLabel;
    std::string_view recognizerLanguage;
    std::string_view resourceName;
};

constexpr LanguageInfo kInfo[] = {
    {"English", "English", "en", "frequency_dictionary_en_82_765"},
    {"German", "Deutsch (German)", "de", "de-100k"},
    {"Spanish", "Español (Spanish)", "es", "es-100l"},
    {"French", "Français (French)", "fr", "fr-100k"},
    {"Hebrew", "עברית (Hebrew)", "he", "he-100k"},
    {"Italian", "Italiano (Italian)", "it", "it-100k"},
    {"Russian", "Русский (Russian)", "ru", "ru-100k"},
    {"Turkish", "Türkçe (Turkish)", "tr", "tr-100k"},
    {"Macedonian", "Македонски (Macedonian)", "bg", "mk-100k"},
};
static_assert(std::size(kInfo) == kAllSpellingDictionaryLanguages.size());

const LanguageInfo& info(SpellingDictionaryLanguage language) { return kInfo[static_cast<std::size_t>(language)]; }

}  // namespace

std::vector<SpellingDictionaryLanguage> spellingDictionaryLanguages(const std::vector<std::string>& codes) {
    std::vector<SpellingDictionaryLanguage> languages;
    for (const auto& normalized : normalizedSpellingDictionaryCodes(codes))
        if (auto language = parseSpellingDictionaryLanguage(normalized)) languages.push_back(*language);
    return languages;
}

std::string_view englishName(SpellingDictionaryLanguage language) { return info(language).englishName; }
std::string_view pickerLabel(SpellingDictionaryLanguage language) { return info(language).pickerLabel; }
std::string_view recognizerLanguage(SpellingDictionaryLanguage language) { return info(language).recognizerLanguage; }
std::string_view dictionaryResourceName(SpellingDictionaryLanguage language) { return info(language).resourceName; }

}  // namespace dravel
