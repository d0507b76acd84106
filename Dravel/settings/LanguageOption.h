#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// A language of the response-language catalogue.
struct LanguageOption {
    std::string code;
    std::string name;         // the English name; what the settings list holds
    std::string nativeLabel;  // the name in the language itself, then the English name
    double tokensPerWord = 1.3;

    static const std::vector<LanguageOption>& catalog();

    // The response-language list as every consumer sees it: at most 6
    // entries of at most 30 characters, trimmed, no case-insensitive repeats.
    static std::vector<std::string> normalizedResponseLanguages(const std::vector<std::string>& languages);

    // The prompt sentence naming the languages; absent for an empty list.
    static std::optional<std::string> promptInstruction(const std::vector<std::string>& responseLanguages);
    // The catalogue factor for exactly one known language, else 1.3.
    static double tokensPerWordForResponseLanguages(const std::vector<std::string>& responseLanguages);
    // "A", "A and B", "A, B, and C".
    static std::string joinedList(const std::vector<std::string>& items, std::string_view conjunction);
    // The list for the older single-language code ("en" and unknown codes:
    // empty).
    static std::vector<std::string> legacyResponseLanguages(std::string_view code);

    friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

inline constexpr std::size_t kResponseLanguageLimit = 6;
inline constexpr std::size_t kResponseLanguageMaxLength = 30;
inline constexpr std::size_t kCustomRuleLimit = 10;
inline constexpr std::size_t kCustomRuleMaxLength = 60;
inline constexpr std::size_t kExtendedContextMaxLength = 1200;

}  // namespace dravel
