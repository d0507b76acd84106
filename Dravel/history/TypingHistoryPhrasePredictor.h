#pragma once

// A word n-gram model over the user's own typing: for every run of three
// words (and, less strictly, of two) that was followed by a word often enough,
// which word followed and how often. A prediction walks forward word by word
// while one next word clearly dominates, writing each word as the user last
// wrote it. Immutable once built; safe to read from any thread.

#include "Dravel/history/TypingHistoryRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dravel {

class TypingHistoryPhrasePredictor {
public:
    static constexpr std::size_t kLookedAtCharacters = 400;
    static constexpr std::int32_t kContextMinimum = 3;
    static constexpr std::int32_t kShortContextMinimum = 5;
    static constexpr double kContextShare = 0.6;
    static constexpr double kShortContextShare = 0.7;
    static constexpr std::int32_t kSingleWordMinimum = 5;
    static constexpr std::string_view kLineBreakToken = "\n";

    TypingHistoryPhrasePredictor() = default;
    explicit TypingHistoryPhrasePredictor(std::span<const TypingHistoryRecord> records);

    // The text to insert at the caret (it may start with a blank, and hold
    // line feeds when they are allowed), or none.
    std::optional<std::string> continuation(std::string_view precedingText, int maxWords, bool allowsNewlines) const;

    // Words separated by whitespace, punctuation kept; each run of line breaks
    // is one line-break token.
    static std::vector<std::string> phraseTokens(std::string_view text);

    std::size_t vocabularySize() const { return displayForms_.size(); }
    std::size_t contextCount() const { return continuations_.size(); }
    std::size_t shortContextCount() const { return shortContinuations_.size(); }

private:
    struct Context {
        std::int32_t first, second, third;
        friend bool operator==(const Context&, const Context&) = default;
    };
    struct ShortContext {
        std::int32_t first, second;
        friend bool operator==(const ShortContext&, const ShortContext&) = default;
    };
    struct ContextHash {
        std::size_t operator()(const Context& c) const noexcept;
        std::size_t operator()(const ShortContext& c) const noexcept;
    };
    // Word number and count, in word-number order.
    using Counts = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Choice {
        std::int32_t word;
        std::int32_t count;
    };

    std::optional<std::int32_t> wordNumber(std::string_view token) const;
    std::optional<Choice> bestNextWord(const Counts& counts, std::optional<std::string_view> prefix,
                                       std::int32_t minimumCount, double minimumShare) const;

    std::unordered_map<std::string, std::int32_t> vocabulary_;
    std::vector<std::string> displayForms_;
    std::vector<std::string> lowercasedForms_;  // the vocabulary key of each word number
    std::unordered_map<Context, Counts, ContextHash> continuations_;
    std::unordered_map<ShortContext, Counts, ContextHash> shortContinuations_;
};

}  // namespace dravel
