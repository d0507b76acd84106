#pragma once

#include <string_view>

namespace dravel {

// True when the text ends with a closing phrase such as "Best regards," on
// its last non-blank line, or after its last sentence end.
bool endsWithSignOff(std::string_view text);

}  // namespace dravel
