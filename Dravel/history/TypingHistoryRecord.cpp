#include "Dravel/history/TypingHistoryRecord.h"

#include "Platform/foundation/Text.h"

#include <chrono>

namespace dravel {

std::string_view TypingHistoryRecord::typedText() const {
    if (!typedLength) return text;
    if (*typedLength <= 0) return std::string_view(text).substr(0, 0);
    return platform::text::prefixGraphemes(text, static_cast<std::size_t>(*typedLength));
}

std::string_view rawValue(TypingHistoryRecord::Source source) {
    return source == TypingHistoryRecord::Source::recorded ? "recorded" : "imported";
}

std::optional<TypingHistoryRecord::Source> parseTypingHistoryRecordSource(std::string_view text) {
    if (text == "recorded") return TypingHistoryRecord::Source::recorded;
    if (text == "imported") return TypingHistoryRecord::Source::imported;
    return std::nullopt;
}

platform::WallTime typingHistoryDate(platform::WallTime time) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(time);
}

}  // namespace dravel
