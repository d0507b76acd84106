#pragma once

// The one order in which text from outside the focused field (the
// clipboard, recognised screen text, the window title, history examples)
// enters a prompt: bounded, redacted, shaped (cleaned, trimmed, excerpted,
// cut) and redacted once more. The first look catches secrets as they were
// written and lets a caller tell a text that held nothing else; the last
// runs on exactly what the prompt will hold, so nothing the shaping joined,
// spaced out or cut (a card's groups whose bullets became blanks, lines an
// excerpt brought together) reaches a model, a log or a request unchecked.
// The last look is the one for shaped text, which does not take the digits
// of a date or an ISBN whose separators cleaning made blanks for a card.
// Without a redactor, or when it cannot check a text, the text is left out.
// Pure; any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class PromptContextRedaction {
public:
    PromptContextRedaction() = delete;

    // Replaces secrets with "[redacted]"; none when the text cannot be checked.
    using Redactor = std::function<std::optional<std::string>(std::string_view)>;
    // Turns the redacted text into what the prompt holds; none leaves it out.
    using Shaping = std::function<std::optional<std::string>(std::string_view redacted)>;

    // Outside text is bounded before anything looks at it, so a huge
    // clipboard or screen text never stalls a request. The cap is far above
    // what any excerpt keeps (1,200 characters of clipboard, 4,000 of screen).
    static constexpr std::size_t kOutsideTextByteLimit = 32 * 1024;

    // The outside text bounded, redacted by `firstLook`, shaped and
    // redacted again by `lastLook` (by `firstLook` when there is none);
    // none without a first look, when a look fails, when the shaping leaves
    // it out or when the final text holds nothing but secrets.
    static std::optional<std::string> redactedAroundShaping(std::string_view outside, const Redactor& firstLook,
                                                            const Shaping& shaping, const Redactor& lastLook = {});

    // No letter or number is left once every "[redacted]" is taken out.
    static bool holdsOnlySecrets(std::string_view redacted);

    // The first 32 KiB of a text, cut at a character boundary.
    static std::string_view bounded(std::string_view outside);
};

}  // namespace dravel
