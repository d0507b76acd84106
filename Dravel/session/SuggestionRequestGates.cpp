#include "Dravel/session/SuggestionRequestGates.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/foundation/Text.h"

#include <cmath>
#include <limits>

namespace dravel {

std::int64_t remainingPostAcceptHoldMilliseconds(std::optional<double> lastAcceptanceAt,
                                                 std::int64_t holdMilliseconds, double now) {
    if (!lastAcceptanceAt || holdMilliseconds <= 0) return 0;
    const double elapsedSeconds = now - *lastAcceptanceAt;
    // A non-finite or negative elapsed time counts as none.
    double elapsed = std::floor(elapsedSeconds * 1000.0);
    if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;
    if (elapsed >= static_cast<double>(holdMilliseconds)) return 0;
    return holdMilliseconds - static_cast<std::int64_t>(elapsed);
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
