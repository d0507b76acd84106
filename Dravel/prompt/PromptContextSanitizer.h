#pragma once

// Cleaning of text that comes from outside the focused field (clipboard,
// recognised screen text, page text) before it may enter a prompt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravel {

class PromptContextSanitizer {
public:
    PromptContextSanitizer() = delete;

    // Removes terminal escape sequences, turns every scalar other than
    // letters, marks, numbers, white space, "@" and "." into a space,
    // collapses white space line by line, drops empty lines and optionally
    // keeps the first `maxCharacters` characters.
    static std::string sanitize(std::string_view text, std::optional<std::int64_t> maxCharacters = std::nullopt);

    // `sanitize`, then keeps only the lines whose words look like real
    // writing (for recognised screen text).
    static std::string sanitizeScreenText(std::string_view text,
                                          std::optional<std::int64_t> maxCharacters = std::nullopt);

    // The lower-cased words (runs of letters, marks and numbers) with at
    // least `minimumLength` characters.
    static std::unordered_set<std::string> words(std::string_view text, std::int64_t minimumLength);

    // Every run of white space becomes one space; both ends trimmed.
    static std::string collapsingWhitespace(std::string_view text);

    // The scalars that are letters, marks or numbers, in order.
    static std::string alphanumericsOnly(std::string_view text);
};

}  // namespace dravel
