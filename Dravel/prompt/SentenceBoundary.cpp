#include "Dravel/prompt/SentenceBoundary.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <string>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

constexpr std::array<std::string_view, 14> kAbbreviations{"mr", "mrs", "ms", "dr", "st", "vs", "eg",
                                                          "ie", "etc", "no", "fig", "approx", "inc", "ltd"};
constexpr std::array<std::string_view, 14> kClosingMarks{"\"", "'", ")", "]", "}", "\u201D", "\u2019",
                                                         "\u300D", "\u300F", "\uFF09", "\u3011", "\u3009",
                                                         "\u300B", "\uFF63"};
constexpr std::array<std::string_view, 6> kTerminators{"!", "?", "\u3002", "\uFF01", "\uFF1F", "\uFF61"};

// The longest abbreviation has six letters.
constexpr std::size_t kLongestAbbreviation = 6;

}  // namespace

bool endsAtSentenceBoundary(std::string_view s) {
    text::GraphemeWalker walker(s);
    std::size_t at = s.size();
    while (at > 0) {
        const std::size_t previous = walker.previous(at);
        if (!isWhitespaceCharacter(s.substr(previous, at - previous))) break;
        at = previous;
    }
    if (at == 0) return false;
    while (at > 0) {
        const std::size_t previous = walker.previous(at);
        if (!isOneOf(s.substr(previous, at - previous), kClosingMarks)) break;
        at = previous;
    }
    if (at == 0) return false;
    const std::size_t previous = walker.previous(at);
    const std::string_view ch = s.substr(previous, at - previous);
    if (isOneOf(ch, kTerminators)) return true;
    if (ch == ".") return isSentenceEndingPeriod(s, previous);
    return false;
}

bool isSentenceEndingPeriod(std::string_view s, std::size_t position) {
    if (position == 0) return true;
    text::GraphemeWalker walker(s);
    const std::size_t pStart = walker.previous(position);
    const std::string_view p = s.substr(pStart, position - pStart);
    if (isNumberCharacter(p)) return false;
    if (!isLetterCharacter(p)) return true;
    if (pStart == 0) return false;
    const std::size_t beforeStart = walker.previous(pStart);
    if (!isLetterCharacter(s.substr(beforeStart, pStart - beforeStart))) return false;
    std::size_t runStart = pStart;
    std::size_t letters = 0;
    while (runStart > 0) {
        const std::size_t previous = walker.previous(runStart);
        if (!isLetterCharacter(s.substr(previous, runStart - previous))) break;
        runStart = previous;
        // A run longer than every abbreviation cannot be one.
        if (++letters > kLongestAbbreviation + 1) return true;
    }
    const std::string lower = text::lowercased(s.substr(runStart, position - runStart));
    return !isOneOf(lower, kAbbreviations);
}

}  // namespace dravel
