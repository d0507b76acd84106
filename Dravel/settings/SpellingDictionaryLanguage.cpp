#include "Dravel/settings/SpellingDictionaryLanguage.h"

#include "Dravel/base/IdentityText.h"

namespace dravel {

std::string_view code(SpellingDictionaryLanguage language) {
    switch (language) {
        case SpellingDictionaryLanguage::english: return "en";
        case SpellingDictionaryLanguage::german: return "de";
        case SpellingDictionaryLanguage::spanish: return "es";
        case SpellingDictionaryLanguage::french: return "fr";
        case SpellingDictionaryLanguage::hebrew: return "he";
        case SpellingDictionaryLanguage::italian: return "it";
        case SpellingDictionaryLanguage::russian: return "ru";
        case SpellingDictionaryLanguage::turkish: return "tr";
        case SpellingDictionaryLanguage::macedonian: return "mk";
    }
    return "en";
}

std::optional<SpellingDictionaryLanguage> parseSpellingDictionaryLanguage(std::string_view text) {
    for (auto language : kAllSpellingDictionaryLanguages) {
        if (code(language) == text) return language;
    }
    return std::nullopt;
}

std::vector<std::string> normalizedSpellingDictionaryCodes(const std::vector<std::string>& codes) {
    std::array<bool, kAllSpellingDictionaryLanguages.size()> present{};
    for (const std::string& raw : codes) {
        const std::string normalized = identity_text::lowercased(identity_text::trimmedWhitespaceAndNewlines(raw));
        if (auto language = parseSpellingDictionaryLanguage(normalized)) present[static_cast<std::size_t>(*language)] = true;
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i]) result.emplace_back(code(kAllSpellingDictionaryLanguages[i]));
    }
    return result;
}

}  // namespace dravel
