#pragma once

// What the suggestion coordinator uses of the writing aids: the spelling of
// the word at the caret, the symmetric-delete corrector and the choice of
// dictionary language.

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class WordPrefixIndex;

// The current-word spell checker: the system spell checker with one
// language and one document tag. As a trailing-word reader it gives the last
// word of a text as the spell checker delimits words.
class CurrentWordSpellChecking : public TrailingWordReading {
public:
    virtual std::int64_t documentTag() const = 0;
    virtual std::optional<std::string> language() const = 0;
    // True when the spell checker flags the whole word.
    virtual bool isMisspelled(std::string_view word) const = 0;
    // The first acceptable guess for a misspelled word (trimmed, letters
    // only, different from the word).
    virtual std::optional<std::string> correction(std::string_view word) const = 0;
};

// The loaded data of one symmetric-delete dictionary.
struct SymSpellIndexes {
    const WordPrefixIndex* wordPrefixIndex = nullptr;
    // Keeps the loaded dictionary alive while the caller holds this record,
    // even when the corrector evicts the language meanwhile.
    std::shared_ptr<const void> owner;
};

class SymSpellCorrecting {
public:
    virtual ~SymSpellCorrecting() = default;
    // A correction from that language's dictionary; none while it is not
    // loaded or when it has no suggestion.
    virtual std::optional<std::string> correction(std::string_view word, SpellingDictionaryLanguage language) = 0;
    // The loaded indexes; schedules the background load and answers none
    // until it has finished. Safe while the load runs.
    virtual std::optional<SymSpellIndexes> indexes(SpellingDictionaryLanguage language) = 0;
};

class SpellingLanguageResolving {
public:
    virtual ~SpellingLanguageResolving() = default;
    // The single enabled language directly, else the one the recent text
    // suggests; none when no language is enabled.
    virtual std::optional<SpellingDictionaryLanguage> resolveLanguage(
        std::string_view precedingText, std::string_view word,
        const std::vector<SpellingDictionaryLanguage>& enabled) const = 0;
};

// The text without the unfinished word at its end (letters, digits,
// underscore, apostrophes and typographic quotes), never shorter than
// `keepingAtLeast` characters.
std::string droppingTrailingPartialWord(std::string_view text, std::size_t keepingAtLeast);

}  // namespace dravel
