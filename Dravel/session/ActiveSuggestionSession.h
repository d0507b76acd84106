#pragma once

#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include <optional>
#include <string>

namespace dravel {

// One suggestion while it is on screen. Counts are characters (grapheme
// clusters) of `fullText`.
struct ActiveSuggestionSession {
    FocusedInputContext baseContext;
    std::string fullText;
    std::optional<long> initialVisibleCharacterCount;  // absent: no limit
    bool showFollowingWords = true;
    long consumedCharacterCount = 0;
    double latency = 0;
    SuggestionKind kind;

    ActiveSuggestionSession() = default;
    // Clamps both counts into 0 ... the character count of `fullText`.
    ActiveSuggestionSession(FocusedInputContext baseContext, std::string fullText,
                            std::optional<long> initialVisibleCharacterCount, bool showFollowingWords,
                            long consumedCharacterCount, double latency, SuggestionKind kind);

    // What is still to be shown and accepted.
    std::string remainingVisibleText() const;
    // True when nothing but white space and line breaks is left.
    bool isExhausted() const;
    ActiveSuggestionSession withConsumedCharacterCount(long count) const;
    // The session lengthened to `text`, which must begin with `fullText`;
    // absent for a correction or a text that does not.
    std::optional<ActiveSuggestionSession> extended(const std::string& text) const;

    // Field by field; a NaN latency makes sessions unequal.
    friend bool operator==(const ActiveSuggestionSession& a, const ActiveSuggestionSession& b);
};

// The last chunk an acceptance took and the text before the caret then.
struct AcceptedSuggestionTail {
    std::string text;
    std::string precedingText;
    friend bool operator==(const AcceptedSuggestionTail&, const AcceptedSuggestionTail&) = default;
};

}  // namespace dravel
