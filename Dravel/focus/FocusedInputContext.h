#pragma once

#include "Dravel/focus/FocusRecords.h"

#include <cstdint>

namespace dravel {

// The focused field as the suggestion side works with it: the snapshot plus
// the context buffer's generation number. Whether the trailing text could be
// read is not carried (always false here).
struct FocusedInputContext : FocusedInputSnapshot {
    std::uint64_t generation = 0;

    FocusedInputContext() = default;
    FocusedInputContext(const FocusedInputSnapshot& snapshot, std::uint64_t generation);
    FocusedInputContext(FocusedInputSnapshot&& snapshot, std::uint64_t generation);

    // Some character after the caret that is not white space.
    bool hasTrailingContent() const;
    // Names the field within its editing session; stable within one run.
    std::uint64_t focusedInputIdentityKey() const;

    // Rectangles compare as CGRect does (a NaN never equals itself).
    friend bool operator==(const FocusedInputContext& a, const FocusedInputContext& b);
};

}  // namespace dravel
