#pragma once

// The system spell checker: checks the spelling of a text in one language
// and suggests guesses for a misspelled word. Checks run in a spell
// document, named by an integer tag that each client obtains once.
// Languages are named by dictionary identifiers ("en_US", "de_DE") or by
// two-letter codes ("en", "de"), which pick the language's main dictionary.
// Implementations are safe to use from any thread.

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // A new document tag, never handed out before in this process.
    virtual std::int64_t uniqueSpellDocumentTag() = 0;

    // The UTF-16 range of the first misspelled word that starts at or after
    // `startingAt` (a UTF-16 offset), without wrapping around; none when every
    // word there is spelled correctly or the language has no dictionary.
    // Without a language the checker uses its automatic language.
    virtual std::optional<TextRange> checkSpelling(std::string_view text, std::size_t startingAt,
                                                   const std::optional<std::string>& language,
                                                   std::int64_t documentTag) = 0;

    // Guesses for the word in `range` (UTF-16) of `text`, best first; empty
    // when there are none.
    virtual std::vector<std::string> guesses(std::string_view text, TextRange range,
                                             const std::optional<std::string>& language,
                                             std::int64_t documentTag) = 0;

    // The dictionary identifiers available, sorted ("de_DE", "en_US", ...).
    virtual std::vector<std::string> availableLanguages() const = 0;

    // The words of a language's dictionary in its own order, without
    // inflection data; empty when the language has none.
    virtual std::vector<std::string> dictionaryStems(std::string_view language) const = 0;
};

}  // namespace dravel::platform
