#pragma once

#include "Dravel/focus/AXUIElement.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace dravel {

// An anchored match of `needle` in `units` from `start`, skipping line feeds
// of the value that the needle lacks: (first matched unit, one past the last).
std::optional<std::pair<long, long>> matchSkippingLineFeeds(std::u16string_view needle, std::u16string_view units,
                                                            long start);

// The selection known in one reading of a field, as a range in its full
// value. The element is asked only when a line feed follows a plain caret.
std::optional<std::pair<std::string, TextRange>> caretRange(std::string_view inText, std::string_view precedingText,
                                                            std::string_view selectedText, const AXUIElement& element,
                                                            const std::unordered_set<std::string>& parameterizedAttributeNames);

}  // namespace dravel
