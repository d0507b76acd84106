#include "Dravel/prompt/SignOffDetector.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

const std::unordered_set<std::string>& closingPhrases() {
    static const std::unordered_set<std::string> phrases{
        "best", "all the best", "best regards", "best wishes", "with best wishes", "kind regards",
        "kindest regards", "warm regards", "warmest regards", "regards", "warmly", "warmest", "sincerely",
        "sincerely yours", "yours sincerely", "yours truly", "yours", "yours faithfully", "faithfully", "truly",
        "cheers", "thanks", "thank you", "thanks again", "thanks so much", "thank you so much", "thanks a lot",
        "thanks a bunch", "many thanks", "much appreciated", "with thanks", "with gratitude", "with appreciation",
        "gratefully", "in gratitude", "take care", "talk soon", "speak soon", "see you soon", "until next time",
        "respectfully", "respectfully yours", "cordially", "cordially yours", "love", "with love", "much love",
        "lots of love", "hugs", "xoxo", "xo", "peace", "blessings", "god bless"};
    return phrases;
}

bool inTrimSet(char32_t c) {
    if (text::contains(text::CharacterSet::whitespaces, c)) return true;
    switch (c) {
        case U',': case U'.': case U'!': case U':': case U';': case U'-': case U'\u2013': case U'\u2014':
        case U'~': case U'*': case U'_': case U'"': case U'\'': case U'(': case U')':
            return true;
        default:
            return false;
    }
}

// The longest closing phrase has 17 characters; a longer candidate, once
// its runs of white space are collapsed, can never match.
constexpr std::size_t kLongestCandidateBytes = 256;

bool isClosingPhrase(std::string_view candidate) {
    const std::string_view trimmed = text::trimming(candidate, inTrimSet);
    if (trimmed.empty()) return false;
    // Collapse white space first (cheap, byte-bounded), then lower-case.
    std::string collapsed;
    text::GraphemeWalker walker(trimmed);
    bool pendingSpace = false;
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = trimmed.substr(at, after - at);
        at = after;
        if (isWhitespaceCharacter(ch)) {
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) collapsed.push_back(' ');
        pendingSpace = false;
        collapsed += ch;
        if (collapsed.size() > kLongestCandidateBytes) return false;
    }
    return closingPhrases().contains(text::lowercased(collapsed));
}

// The last line that is not blank (horizontal white space only), untrimmed.
std::optional<std::string_view> lastNonBlankLine(std::string_view s) {
    text::GraphemeWalker walker(s);
    std::size_t lineEnd = s.size();
    std::size_t at = s.size();
    while (true) {
        // Find the start of the line that ends at lineEnd.
        std::size_t lineStart = lineEnd;
        std::size_t breakStart = 0;
        bool foundBreak = false;
        at = lineEnd;
        while (at > 0) {
            const std::size_t previous = walker.previous(at);
            if (text::isLineBreakScalar(text::lastScalar(s.substr(previous, at - previous)))) {
                breakStart = previous;
                foundBreak = true;
                break;
            }
            at = previous;
        }
        lineStart = at;
        const std::string_view line = s.substr(lineStart, lineEnd - lineStart);
        bool blank = true;
        for (std::size_t offset = 0; offset < line.size();)
            if (!text::contains(text::CharacterSet::whitespaces, text::decodeNext(line, offset))) {
                blank = false;
                break;
            }
        if (!blank) return line;
        if (!foundBreak) return std::nullopt;
        lineEnd = breakStart;
    }
}

}  // namespace

bool endsWithSignOff(std::string_view s) {
    if (const auto line = lastNonBlankLine(s); line && isClosingPhrase(*line)) return true;
    const std::string_view trimmed = text::trimming(s, inTrimSet);
    const std::size_t terminator = trimmed.find_last_of(".!?");
    if (terminator != std::string_view::npos && isClosingPhrase(trimmed.substr(terminator + 1))) return true;
    return false;
}

}  // namespace dravel
