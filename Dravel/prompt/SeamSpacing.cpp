#include "Dravel/prompt/SeamSpacing.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

constexpr std::array<std::string_view, 10> kNoSpaceAfter{"(", "[", "{", "\u201C", "\u2018", "/", "-", "@", "#", "$"};
constexpr std::array<std::string_view, 17> kNoSpaceBefore{",", ".", ";", ":", "!", "?", "\u2026", ")", "]",
                                                          "}", "'", "\u2019", "\"", "%", "/", "-", "\u2014"};
constexpr std::array<std::string_view, 11> kAttachingPunctuation{",", ".", ";", ":", "!", "?",
                                                                 "\u2026", ")", "]", "}", "%"};
constexpr std::array<std::string_view, 8> kClauseEndingMarks{",", ";", ":", ".", "!", "?", "\u2014", "\u2013"};

constexpr std::size_t kMaximumOverlapWords = 15;

std::string_view strippingLeadingSpaces(std::string_view s) {
    while (true) {
        if (text::hasGraphemePrefix(s, " ")) {
            s.remove_prefix(1);
        } else if (text::hasGraphemePrefix(s, "\u00A0")) {
            s.remove_prefix(2);
        } else {
            return s;
        }
    }
}

// The last `limit` white-space-delimited words of a text, in order, found by
// walking back from its end (the typed text can be long).
std::vector<std::string_view> lastWhitespaceWords(std::string_view s, std::size_t limit) {
    std::vector<std::string_view> words;
    text::GraphemeWalker walker(s);
    std::size_t end = s.size();
    std::size_t at = s.size();
    while (at > 0 && words.size() < limit) {
        const std::size_t previous = walker.previous(at);
        if (isWhitespaceCharacter(s.substr(previous, at - previous))) {
            if (end > at) words.push_back(s.substr(at, end - at));
            end = previous;
        }
        at = previous;
    }
    if (at == 0 && end > 0 && words.size() < limit) words.push_back(s.substr(0, end));
    std::reverse(words.begin(), words.end());
    return words;
}

}  // namespace

bool needsSeparatingSpace(std::string_view suggestion, std::string_view typedText, bool mode) {
    if (!mode) return false;
    if (suggestion.empty() || typedText.empty()) return false;
    const std::string_view last = *lastCharacter(typedText);
    const std::string_view first = *firstCharacter(suggestion);
    if (isWhitespaceCharacter(last) || isWhitespaceCharacter(first)) return false;
    if (isOneOf(last, kNoSpaceAfter)) return false;
    if (isOneOf(first, kNoSpaceBefore)) return false;
    if (last == ":") {
        const std::string_view beforeColon = text::dropLastGraphemes(typedText, 1);
        const auto previous = lastCharacter(beforeColon);
        if (previous && isNumberCharacter(*previous) && isNumberCharacter(first)) return false;
    }
    if (last == "\"") {
        const auto quotes = std::count(typedText.begin(), typedText.end(), '"');
        if (quotes % 2 == 1) return false;
    }
    return true;
}

std::string suggestionWithAdjustedLeadingSpace(std::string_view suggestion, std::string_view precedingText,
                                               const std::optional<std::string>& boundaryText) {
    if (!boundaryText) {
        const auto last = lastCharacter(precedingText);
        if (last && isWhitespaceCharacter(*last)) return std::string(strippingLeadingSpaces(suggestion));
        return std::string(suggestion);
    }
    if (suggestion.empty()) return std::string(suggestion);
    const std::string_view stripped = strippingLeadingSpaces(suggestion);
    if (stripped.empty()) return std::string(suggestion);
    const bool beganWithSpace = stripped.size() != suggestion.size();
    const auto boundaryLast = lastCharacter(*boundaryText);
    const bool mode = boundaryText->empty() || beganWithSpace || (boundaryLast && isWhitespaceCharacter(*boundaryLast));
    if (needsSeparatingSpace(stripped, precedingText, mode)) return " " + std::string(stripped);
    return std::string(stripped);
}

bool suggestionStartsWithAttachingPunctuation(std::string_view suggestion, std::string_view precedingText) {
    const auto last = lastCharacter(precedingText);
    if (!last || !isWhitespaceCharacter(*last)) return false;
    const std::string_view rest = strippingLeadingSpaces(suggestion);
    const auto first = firstCharacter(rest);
    return first && isOneOf(*first, kAttachingPunctuation);
}

std::string trimmingOverlap(std::string_view completion, std::string_view precedingText) {
    const std::vector<std::string_view> completionWords = whitespaceWords(completion);
    if (completionWords.empty()) return std::string(completion);
    const std::vector<std::string_view> typedWords = lastWhitespaceWords(precedingText, kMaximumOverlapWords);
    if (typedWords.empty()) return std::string(completion);
    std::size_t best = 0;
    const std::size_t limit = std::min(kMaximumOverlapWords, typedWords.size());
    for (std::size_t k = 1; k <= limit; ++k) {
        if (completionWords.size() < k) break;
        bool equal = true;
        for (std::size_t i = 0; i < k && equal; ++i)
            equal = text::caseInsensitiveEquals(completionWords[i], typedWords[typedWords.size() - k + i]);
        if (equal) best = k;
    }
    if (best == 0) return std::string(completion);
    if (best == completionWords.size()) return {};
    const std::string_view word = completionWords[best - 1];
    const std::size_t end = static_cast<std::size_t>(word.data() - completion.data()) + word.size();
    return std::string(completion.substr(end));
}

bool completionRepeatsTrailingText(std::string_view completion, std::string_view trailingText) {
    const std::string c = PromptContextSanitizer::alphanumericsOnly(text::lowercased(completion));
    const std::size_t cCount = text::graphemeCount(c);
    if (cCount <= 2) return false;
    const std::string t = PromptContextSanitizer::alphanumericsOnly(text::lowercased(trailingText));
    if (t.empty()) return false;
    if (text::hasGraphemePrefix(t, c)) return true;
    if (text::hasGraphemePrefix(c, t) && text::graphemeCount(t) > 2) return true;
    text::GraphemeWalker cw(c);
    text::GraphemeWalker tw(t);
    std::size_t shared = 0;
    std::size_t ci = 0, ti = 0;
    while (ci < c.size() && ti < t.size()) {
        const std::size_t cn = cw.next(ci);
        const std::size_t tn = tw.next(ti);
        if (std::string_view(c).substr(ci, cn - ci) != std::string_view(t).substr(ti, tn - ti)) break;
        ++shared;
        ci = cn;
        ti = tn;
    }
    if (cCount < 6) return shared >= 3;
    return shared >= cCount / 2;
}

std::string trimmedToWordLimit(std::string_view s, std::int64_t minimumWords, std::int64_t maximumWords) {
    if (maximumWords <= 0) return std::string(s);
    const std::vector<std::string_view> words = whitespaceWords(s);
    if (static_cast<std::int64_t>(words.size()) <= maximumWords) return std::string(s);
    const std::int64_t lower = std::max<std::int64_t>(minimumWords, 1);
    auto endOf = [&](std::int64_t number) {
        const std::string_view word = words[static_cast<std::size_t>(number - 1)];
        return static_cast<std::size_t>(word.data() - s.data()) + word.size();
    };
    for (std::int64_t n = maximumWords; n >= lower; --n) {
        const auto last = lastCharacter(words[static_cast<std::size_t>(n - 1)]);
        if (last && isOneOf(*last, kClauseEndingMarks)) return std::string(s.substr(0, endOf(n)));
    }
    return std::string(s.substr(0, endOf(maximumWords)));
}

}  // namespace dravel
