#include "Dravel/prompt/PromptSection.h"

#include "Dravel/base/ASCIICharacterTable.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

std::vector<PromptSection> PromptSection::budgeted(const std::vector<PromptSection>& sections,
                                                   std::int64_t tokenBudget, const TokenCounter& tokenCounter) {
    std::vector<std::size_t> order(sections.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sections[a].priority > sections[b].priority; });

    std::vector<std::optional<std::string>> kept(sections.size());
    std::int64_t remaining = std::max<std::int64_t>(tokenBudget, 0);
    for (std::size_t index : order) {
        if (remaining == 0) break;
        const PromptSection& section = sections[index];
        const std::int64_t tokens = tokenCounter(section.content);
        const auto chars = static_cast<std::int64_t>(text::graphemeCount(section.content));
        const double allowedValue =
            std::floor(static_cast<double>(chars) / static_cast<double>(std::max<std::int64_t>(tokens, 1)) *
                       static_cast<double>(remaining));
        const std::int64_t allowed =
            allowedValue >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
                ? std::numeric_limits<std::int64_t>::max()
                : static_cast<std::int64_t>(allowedValue);
        const std::int64_t limit = std::min({chars, section.maxChars, allowed});
        if (limit < section.minChars) continue;
        std::string_view keptText;
        if (limit >= 1) {
            if (limit < chars) {
                keptText = section.truncation == Truncation::preserveStart
                               ? text::prefixGraphemes(section.content, static_cast<std::size_t>(limit))
                               : text::suffixGraphemes(section.content, static_cast<std::size_t>(limit));
            } else {
                keptText = section.content;
            }
        }
        if (!section.preservesWhitespace)
            keptText = text::trimming(keptText, text::CharacterSet::whitespacesAndNewlines);
        if (keptText.empty()) continue;
        // A section kept whole costs what it was rated.
        const bool whole = keptText.data() == section.content.data() && keptText.size() == section.content.size();
        remaining = std::max<std::int64_t>(remaining - (whole ? tokens : tokenCounter(keptText)), 0);
        kept[index] = std::string(keptText);
    }

    std::vector<PromptSection> result;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!kept[i]) continue;
        const PromptSection& section = sections[i];
        result.push_back(PromptSection{section.name, std::move(*kept[i]), section.priority, section.minChars,
                                       section.maxChars, section.truncation, section.preservesWhitespace});
    }
    return result;
}

std::int64_t estimatedTokenCount(std::string_view s) {
    static const ASCIICharacterTable separatesWords(
        [](std::string_view ch) { return isWhitespaceCharacter(ch) || isPunctuation(ch); });
    text::GraphemeWalker walker(s);
    std::int64_t total = 0;
    std::int64_t wordLength = 0;
    auto flush = [&] {
        if (wordLength > 0) total += std::max<std::int64_t>(1, (wordLength + 2) / 4);
        wordLength = 0;
    };
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = s.substr(at, after - at);
        if (separatesWords(ch)) flush();
        else ++wordLength;
        at = after;
    }
    flush();
    return total;
}

}  // namespace dravel
