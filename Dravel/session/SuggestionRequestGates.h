#pragma once

// Two checks the coordinator makes after an accept, before it acts on a
// changed screen context.

#include "Dravel/focus/FocusRecords.h"
#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel {

// How long a screen-context change must still be held back after the last
// accepted suggestion, in whole milliseconds of the hold; zero when none is
// to be held.
std::chrono::milliseconds remainingPostAcceptHold(std::optional<platform::MonotonicTime> lastAcceptanceAt,
                                                  std::chrono::milliseconds hold, platform::MonotonicTime now);

// True when the same field in the same focus episode is still focused, has
// text before the caret, and the caret does not sit inside a word.
bool caretIsAtWordBoundary(const FocusSnapshot& snapshot, std::string_view elementIdentifier,
                           std::uint64_t focusChangeSequence);

}  // namespace dravel
