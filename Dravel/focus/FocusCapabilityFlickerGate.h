#pragma once

#include "Dravel/focus/FocusRecords.h"

#include <optional>
#include <string>
#include <variant>

namespace dravel {

// Keeps one blocked read of a field that was just usable from tearing the
// session down.
struct FocusCapabilityFlickerGate {
    struct Armed {
        std::string elementID;
        long swallowedBlockedReads = 0;
        friend bool operator==(const Armed&, const Armed&) = default;
    };
    struct Disarmed {
        friend bool operator==(const Disarmed&, const Disarmed&) = default;
    };
    std::variant<Disarmed, Armed> state = Disarmed{};

    // A count: ignore this snapshot, the count-th absorbed read. None: handle it.
    std::optional<long> absorbFlicker(const FocusSnapshot& snapshot);

    friend bool operator==(const FocusCapabilityFlickerGate&, const FocusCapabilityFlickerGate&) = default;
};

}  // namespace dravel
