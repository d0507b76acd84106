#pragma once

// The spell checker on hunspell, with the dictionaries of a folder (Debian
// installs them in /usr/share/hunspell as <identifier>.aff and .dic). A
// dictionary is loaded the first time its language is used and kept.

#include "Platform/spell/SpellChecker.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

class Hunspell;

namespace dravel::platform {

class HunspellSpellChecker final : public SpellChecker {
public:
    // `automaticLanguage`: the language used when a call names none.
    explicit HunspellSpellChecker(std::filesystem::path dictionaryFolder = "/usr/share/hunspell",
                                  std::string automaticLanguage = "en_US");
    ~HunspellSpellChecker() override;

    std::int64_t uniqueSpellDocumentTag() override;
    std::optional<TextRange> checkSpelling(std::string_view text, std::size_t startingAt,
                                           const std::optional<std::string>& language,
                                           std::int64_t documentTag) override;
    std::vector<std::string> guesses(std::string_view text, TextRange range,
                                     const std::optional<std::string>& language,
                                     std::int64_t documentTag) override;
    std::vector<std::string> availableLanguages() const override;

    // The dictionary identifier a language name resolves to: the identifier
    // itself when its files exist ("-" read as "_"), else for a two-letter
    // code its main dictionary ("en" -> "en_US", "fr" -> "fr_FR"), else the
    // first identifier of that language. None when nothing matches.
    std::optional<std::string> resolveDictionary(std::string_view language) const;

    // The path of the word list (.dic) of a resolved dictionary.
    std::optional<std::filesystem::path> wordListPath(std::string_view language) const;

    // The stems of a dictionary's word list in UTF-8, in file order, without
    // their affix flags (the first line, the word count, is skipped).
    std::vector<std::string> dictionaryStems(std::string_view language) const override;

private:
    struct Dictionary;
    Dictionary* dictionary(const std::optional<std::string>& language);

    std::filesystem::path folder_;
    std::string automaticLanguage_;
    std::atomic<std::int64_t> nextTag_{1};
    std::mutex mutex_;  // guards dictionaries_
    std::map<std::string, std::unique_ptr<Dictionary>, std::less<>> dictionaries_;
};

}  // namespace dravel::platform
