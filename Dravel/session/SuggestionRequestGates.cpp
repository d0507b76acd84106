#include "Dravel/session/SuggestionRequestGates.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/foundation/Text.h"

#include <cmath>
#include <limits>

namespace dravel {

std::chrono::milliseconds remainingPostAcceptHold(std::optional<platform::MonotonicTime> lastAcceptanceAt,
                                                  std::chrono::milliseconds hold, platform::MonotonicTime now) {
    using std::chrono::milliseconds;
    if (!lastAcceptanceAt || hold <= milliseconds::zero()) return milliseconds::zero();
    // A negative elapsed time (a clock that went back) counts as none.
    milliseconds elapsed = std::chrono::floor<milliseconds>(now - *lastAcceptanceAt);
    if (elapsed < milliseconds::zero()) elapsed = milliseconds::zero();
    if (elapsed >= hold) return milliseconds::zero();
    return hold - elapsed;
}

bool caretIsAtWordBoundary(const FocusSnapshot& snapshot, std::string_view elementIdentifier,
                           std::uint64_t focusChangeSequence) {
    if (snapshot.capability.kind != FocusCapability::Kind::supported || !snapshot.context) return false;
    const FocusedInputSnapshot& context = *snapshot.context;
    if (context.elementIdentifier != elementIdentifier || context.focusChangeSequence != focusChangeSequence) {
        return false;
    }
    if (platform::text::trimmingWhitespace(context.precedingText).empty()) return false;
    return !isCaretInsideWord(context.precedingText, context.trailingText);
}

}  // namespace dravel
