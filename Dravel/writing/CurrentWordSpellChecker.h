#pragma once

// The spelling of the word just typed, by the system spell checker in one
// document and language: which words are worth checking, whether a word is
// misspelled as a whole, and the first acceptable guess in the typed word's
// letter case.

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/spell/SpellChecker.h"

namespace dravel {

class CurrentWordSpellChecker final : public CurrentWordSpellChecking {
public:
    // `documentTag`: a fresh tag of the spell checker; `language`: none for
    // the checker's automatic language.
    CurrentWordSpellChecker(platform::SpellChecker& spellChecker, std::int64_t documentTag,
                            std::optional<std::string> language = std::nullopt);

    std::int64_t documentTag() const override { return documentTag_; }
    std::optional<std::string> language() const override { return language_; }

    // Worth checking: two characters or more, no digit, none of the
    // characters of addresses, paths, markup and code, and not all capitals.
    static bool isCheckableWord(std::string_view word);
    // The checkable run of non-white-space characters at the end of the text.
    std::optional<std::string> trailingWord(std::string_view text) const override;

    bool isMisspelled(std::string_view word) const override;
    std::vector<std::string> guesses(std::string_view word) const;
    std::optional<std::string> correction(std::string_view word) const override;

private:
    platform::SpellChecker& spellChecker_;
    std::int64_t documentTag_;
    std::optional<std::string> language_;
};

}  // namespace dravel
