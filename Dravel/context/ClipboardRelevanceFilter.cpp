#include "Dravel/context/ClipboardRelevanceFilter.h"

#include "Dravel/prompt/PromptContextSanitizer.h"

#include <algorithm>

namespace dravel {

ClipboardRelevanceFilter::ClipboardRelevanceFilter(const platform::Clock& clock) : clock_(clock) {}

std::optional<std::string> ClipboardRelevanceFilter::relevantText(const std::optional<std::string>& clipboardText,
                                                                  std::int64_t changeCount,
                                                                  std::string_view typedText) {
    // The first look sets the baseline even when the clipboard holds no
    // text: whatever is copied after it is a new copy (an empty clipboard
    // at the first look must not make the first copy count as old).
    if (std::holds_alternative<std::monostate>(observation_)) {
        observation_ = Baseline{changeCount};
        return std::nullopt;
    }
    if (!clipboardText) return std::nullopt;
    std::int64_t held = std::holds_alternative<Baseline>(observation_) ? std::get<Baseline>(observation_).changeCount
                                                                       : std::get<Changed>(observation_).changeCount;
    if (held != changeCount) observation_ = Changed{changeCount, clock_.now()};
    if (std::holds_alternative<Baseline>(observation_)) return std::nullopt;
    // A clock that went backwards gives a negative age, which counts as recent.
    if (clock_.now() - std::get<Changed>(observation_).at >= kMaximumAge) return std::nullopt;

    auto clipboardWords = PromptContextSanitizer::words(*clipboardText, 3);
    auto typedWords = PromptContextSanitizer::words(typedText, 3);
    bool shares = std::any_of(typedWords.begin(), typedWords.end(),
                              [&](const std::string& word) { return clipboardWords.contains(word); });
    return shares ? clipboardText : std::nullopt;
}

}  // namespace dravel
