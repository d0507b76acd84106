#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The supported spelling dictionaries, in their fixed order.
enum class SpellingDictionaryLanguage { english, german, spanish, french, hebrew, italian, russian, turkish, macedonian };

inline constexpr std::array kAllSpellingDictionaryLanguages{
    SpellingDictionaryLanguage::english, SpellingDictionaryLanguage::german,  SpellingDictionaryLanguage::spanish,
    SpellingDictionaryLanguage::french,  SpellingDictionaryLanguage::hebrew,  SpellingDictionaryLanguage::italian,
    SpellingDictionaryLanguage::russian, SpellingDictionaryLanguage::turkish, SpellingDictionaryLanguage::macedonian};

// The two-letter code ("en", "de", ...).
std::string_view code(SpellingDictionaryLanguage language);
std::optional<SpellingDictionaryLanguage> parseSpellingDictionaryLanguage(std::string_view code);

// Each text trimmed and lower-cased; the supported languages that occur, in
// the fixed order, once each. Unknown codes are dropped.
std::vector<std::string> normalizedSpellingDictionaryCodes(const std::vector<std::string>& codes);

}  // namespace dravel
