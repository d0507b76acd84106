#include "Dravel/prompt/DegenerateOutputChecks.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptPatterns.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

constexpr std::array<std::string_view, 7> kAttachingAfterSpace{",", ".", ";", ":", "!", "?", "\u2026"};
constexpr std::string_view kBreadcrumbSeparator = " \u00B7 ";
constexpr std::array<std::string_view, 7> kAssistantPhrases{
    "i'm not sure what you mean", "i am not sure what you mean", "as an ai", "as a language model",
    "i cannot help", "i can't help", "i don't understand the question"};

constexpr std::size_t kTypedTailCharacters = 120;
constexpr std::size_t kCopiedWordCount = 4;

}  // namespace

bool hasWordContent(std::string_view completion) {
    text::GraphemeWalker walker(completion);
    for (std::size_t at = 0; at < completion.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = completion.substr(at, after - at);
        if (isLetterCharacter(ch) || isNumberCharacter(ch)) return true;
        at = after;
    }
    return false;
}

bool isPunctuationAfterTypedSpace(std::string_view completion, std::string_view precedingText) {
    const auto last = lastCharacter(precedingText);
    if (!last || (*last != " " && *last != "\t")) return false;
    const auto first = firstCharacter(completion);
    return first && std::find(kAttachingAfterSpace.begin(), kAttachingAfterSpace.end(), *first) !=
                        kAttachingAfterSpace.end();
}

bool looksLikeScaffolding(std::string_view completion, std::string_view precedingText) {
    const std::string_view t = text::trimming(completion, text::CharacterSet::whitespacesAndNewlines);
    if (const auto match = prompt_patterns::bracketTag().firstMatch(t); match && match->range.begin == 0) return true;
    std::size_t separators = 0;
    for (std::size_t at = t.find(kBreadcrumbSeparator); at != std::string_view::npos;
         at = t.find(kBreadcrumbSeparator, at + kBreadcrumbSeparator.size()))
        ++separators;
    if (separators >= 2) return true;
    if (precedingText.find('<') == std::string_view::npos && prompt_patterns::markupTag().containsMatch(t)) return true;
    const std::string lower = text::lowercased(t);
    for (std::string_view phrase : kAssistantPhrases) {
        if (lower.starts_with(phrase)) return true;
        const std::string followed = std::string(phrase) + " ";
        if (lower.find(followed) != std::string::npos) return true;
    }
    return false;
}

bool isRepetitive(std::string_view completion) {
    std::vector<std::string> words;
    for (std::string_view word : whitespaceWords(completion)) words.push_back(text::lowercased(word));
    const std::size_t n = words.size();
    auto runOf = [&](std::size_t distance, std::size_t needed) {
        std::size_t run = 0;
        for (std::size_t j = distance; j < n; ++j) {
            if (words[j] == words[j - distance]) {
                if (++run >= needed) return true;
            } else {
                run = 0;
            }
        }
        return false;
    };
    if (n >= 3 && runOf(1, 2)) return true;
    if (n >= 6 && runOf(2, 4)) return true;
    if (n >= 9 && runOf(3, 6)) return true;
    return false;
}

bool copiesPrecedingWords(std::string_view completion, std::string_view precedingText) {
    const std::string completionLower = text::lowercased(completion);
    const std::string typedLower = text::lowercased(text::suffixGraphemes(precedingText, kTypedTailCharacters));
    const std::vector<std::string_view> completionTokens = letterWords(completionLower);
    const std::vector<std::string_view> typedTokens = letterWords(typedLower);
    if (completionTokens.size() < kCopiedWordCount || typedTokens.size() < kCopiedWordCount) return false;
    const std::size_t base = typedTokens.size() - kCopiedWordCount;
    for (std::size_t start = 0; start + kCopiedWordCount <= completionTokens.size(); ++start) {
        bool equal = true;
        for (std::size_t i = 0; i < kCopiedWordCount && equal; ++i)
            equal = completionTokens[start + i] == typedTokens[base + i];
        if (equal) return true;
    }
    return false;
}

std::optional<SuggestionSuppressionReason> degenerateOutputReason(std::string_view completion,
                                                                  std::string_view precedingText) {
    if (!hasWordContent(completion)) return SuggestionSuppressionReason::noWordContent;
    if (isPunctuationAfterTypedSpace(completion, precedingText)) return SuggestionSuppressionReason::punctuationAfterSpace;
    if (looksLikeScaffolding(completion, precedingText)) return SuggestionSuppressionReason::scaffolding;
    if (isRepetitive(completion)) return SuggestionSuppressionReason::repetitiveContent;
    if (copiesPrecedingWords(completion, precedingText)) return SuggestionSuppressionReason::copiesPrecedingText;
    return std::nullopt;
}

}  // namespace dravel
