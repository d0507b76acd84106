#pragma once

#include "Platform/foundation/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The web-mail host whose compose field shows its inline suggestion after the
// caret, followed by a line feed and "tab".
inline constexpr std::string_view inlineSuggestionChipHost = "mail.google.com";

// The text without the marked range when that range starts at or after the
// end of the selection and inside the text; the text unchanged otherwise.
std::string removingTrailingMarkedRange(std::string_view text, platform::TextRange selection,
                                        platform::TextRange markedRange);

// The host's inline suggestion after a caret: the suggestion, a line feed and
// "tab", on the web-mail host only.
std::optional<platform::TextRange> inlineSuggestionChipRange(std::string_view text, platform::TextRange selection,
                                                             const std::optional<std::string>& pageAddress);

}  // namespace dravel
