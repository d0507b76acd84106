#pragma once

// Two checks the coordinator makes after an accept, before it acts on a
// changed screen context.

#include "Dravel/focus/FocusRecords.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel {

// Milliseconds a screen-context change must still be held back after the last
// accepted suggestion (uptimes in seconds); 0 when none is to be held.
std::int64_t remainingPostAcceptHoldMilliseconds(std::optional<double> lastAcceptanceAt,
                                                 std::int64_t holdMilliseconds, double now);

// True when the same field in the same focus episode is still focused, has
// text before the caret, and the caret does not sit inside a word.
bool caretIsAtWordBoundary(const FocusSnapshot& snapshot, std::string_view elementIdentifier,
                           std::uint64_t focusChangeSequence);

}  // namespace dravel
