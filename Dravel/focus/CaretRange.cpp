#include "Dravel/focus/CaretRange.h"

#include "Platform/foundation/Text.h"

namespace dravel {

std::optional<std::pair<long, long>> matchSkippingLineFeeds(std::u16string_view needle, std::u16string_view units,
                                                            long start) {
    long pos = start;
    if (needle.empty()) return std::pair{start, start};
    const long n = static_cast<long>(units.size());
    long first = start;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const char16_t u = needle[i];
        while (pos >= 0 && pos < n && u != u'\n' && units[static_cast<std::size_t>(pos)] == u'\n') ++pos;
        if (pos < 0 || pos >= n) return std::nullopt;
        if (units[static_cast<std::size_t>(pos)] != u) return std::nullopt;
        if (i == 0) first = pos;
        ++pos;
    }
    return std::pair{first, pos};
}

std::optional<std::pair<std::string, TextRange>> caretRange(std::string_view inText, std::string_view precedingText,
                                                            std::string_view selectedText, const AXUIElement& element,
                                                            const std::unordered_set<std::string>& names) {
    const std::u16string units = platform::text::toUTF16(inText);
    const auto head = matchSkippingLineFeeds(platform::text::toUTF16(precedingText), units, 0);
    if (!head) return std::nullopt;
    if (selectedText.empty()) {
        long caret = head->second;
        if (caret < static_cast<long>(units.size()) && units[static_cast<std::size_t>(caret)] == u'\n' &&
            element.caretIsAtElementBoundary(names)) {
            caret += 1;
        }
        return std::pair{std::string(inText), TextRange{caret, 0}};
    }
    const auto sel = matchSkippingLineFeeds(platform::text::toUTF16(selectedText), units, head->second);
    if (!sel) return std::nullopt;
    return std::pair{std::string(inText), TextRange{sel->first, sel->second - sel->first}};
}

}  // namespace dravel
