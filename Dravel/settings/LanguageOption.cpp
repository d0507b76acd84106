#include "Dravel/settings/LanguageOption.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/base/UniqueTrimmedStrings.h"

namespace dravel {

const std::vector<LanguageOption>& LanguageOption::catalog() {
    static const std::vector<LanguageOption> options{
        {"en", "English", "English", 1.3},
        {"es", "Spanish", "Español (Spanish)", 1.5},
        {"fr", "French", "Français (French)", 1.5},
        {"de", "German", "Deutsch (German)", 1.7},
        {"it", "Italian", "Italiano (Italian)", 1.5},
        {"pt", "Portuguese", "Português (Portuguese)", 1.5},
        {"nl", "Dutch", "Nederlands (Dutch)", 1.6},
        {"ru", "Russian", "Русский (Russian)", 2.0},
        {"zh-Hans", "Simplified Chinese", "简体中文 (Simplified Chinese)", 1.2},
        {"ja", "Japanese", "日本語 (Japanese)", 1.8},
        {"ko", "Korean", "한국어 (Korean)", 1.8},
        {"hi", "Hindi", "हिन्दी (Hindi)", 2.0},
        {"ar", "Arabic", "العربية (Arabic)", 2.0},
    };
    return options;
}

std::vector<std::string> LanguageOption::normalizedResponseLanguages(const std::vector<std::string>& languages) {
    return uniqueTrimmedStrings(languages, kResponseLanguageLimit, kResponseLanguageMaxLength);
}

std::string LanguageOption::joinedList(const std::vector<std::string>& items, std::string_view conjunction) {
    switch (items.size()) {
        case 0: return {};
        case 1: return items[0];
        case 2: return items[0] + " " + std::string(conjunction) + " " + items[1];
        default: break;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    out += ", ";
    out += conjunction;
    out += " ";
    out += items.back();
    return out;
}

std::optional<std::string> LanguageOption::promptInstruction(const std::vector<std::string>& responseLanguages) {
    const auto languages = normalizedResponseLanguages(responseLanguages);
    if (languages.empty()) return std::nullopt;
    return "The user usually writes in " + joinedList(languages, "and") +
           ". Match the language of the text before the caret. " +
           "If that text is too short or ambiguous to tell, write in " + joinedList(languages, "or") + ".";
}

double LanguageOption::tokensPerWordForResponseLanguages(const std::vector<std::string>& responseLanguages) {
    const auto languages = normalizedResponseLanguages(responseLanguages);
    if (languages.size() == 1) {
        const std::string key = identity_text::lowercased(languages[0]);
        for (const auto& option : catalog()) {
            if (identity_text::lowercased(option.name) == key) return option.tokensPerWord;
        }
    }
    return 1.3;
}

std::vector<std::string> LanguageOption::legacyResponseLanguages(std::string_view code) {
    for (const auto& option : catalog()) {
        if (option.code == code) {
            if (option.code == "en") return {};
            return {option.name};
        }
    }
    return {};
}

}  // namespace dravel
