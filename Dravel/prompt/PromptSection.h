#pragma once

// One piece of a prompt with its priority, length limits and the end that
// survives a cut, and the fitting of a list of pieces into a token budget.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct PromptSection {
    enum class Truncation { preserveStart, preserveEnd };

    std::string name;
    std::string content;
    std::int64_t priority = 0;
    std::int64_t minChars = 0;
    std::int64_t maxChars = 0;
    Truncation truncation = Truncation::preserveStart;
    bool preservesWhitespace = false;

    using TokenCounter = std::function<std::int64_t(std::string_view)>;

    // The sections that survive, in input order, each possibly shortened:
    // served by priority (highest first, ties in input order), each keeping
    // what the remaining tokens buy at its own characters-per-token ratio.
    static std::vector<PromptSection> budgeted(const std::vector<PromptSection>& sections, std::int64_t tokenBudget,
                                               const TokenCounter& tokenCounter);

    friend bool operator==(const PromptSection&, const PromptSection&) = default;
};

// A word-based token estimate: words are split at white space and
// punctuation; a word of n characters counts max(1, n/4 rounded).
std::int64_t estimatedTokenCount(std::string_view text);

}  // namespace dravel
