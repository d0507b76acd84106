#pragma once

// Whether the word just ended before the caret looks misspelled, and its
// correction: the SymSpell correction in the language of the text where one
// of the enabled dictionaries fits, else the spell checker's. Main thread.

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/writing/WritingAidsInterfaces.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class SuggestionTypoCheck {
public:
    // A misspelled word ended before the caret.
    struct Typo {
        CompletedWord completed;
        std::optional<std::string> correction;
    };

    // References must outlive the check.
    SuggestionTypoCheck(CurrentWordSpellChecking& spellChecker, SymSpellCorrecting& symSpell,
                        SpellingLanguageResolving& languageResolver)
        : spellChecker_(spellChecker), symSpell_(symSpell), languageResolver_(languageResolver) {}

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // The misspelled word that ends `precedingText`, with its correction.
    std::optional<Typo> typoBefore(std::string_view precedingText) const;
    // Whether the word that ends `precedingText` looks misspelled.
    bool endsWithMisspelledWord(std::string_view precedingText) const;

private:
    CurrentWordSpellChecking& spellChecker_;
    SymSpellCorrecting& symSpell_;
    SpellingLanguageResolving& languageResolver_;
    SuggestionSettingsSnapshot settings_;
};

}  // namespace dravel
