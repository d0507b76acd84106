#pragma once

#include "Platform/ui/Node.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A word count edited two ways: a 56-point numeric field (the number at its
// trailing edge; Return commits a typed whole number, anything else brings
// back the current value) and a stepper from 1 to 50 beside it. Both carry
// `accessibilityLabel` and send new counts to `onChange`; the field shows the
// count it is given, so a count the receiver clamps shows clamped.
struct WordCountControl {
    static constexpr double fieldWidth = 56;
    static constexpr std::int64_t minimum = 1;
    static constexpr std::int64_t maximum = 50;

    std::string accessibilityLabel;
    std::string identifier;  // the field's; the stepper's adds ".stepper"
    std::int64_t value = minimum;
    std::function<void(std::int64_t)> onChange;

    platform::ui::Node body() const;

    // The whole number a typed text stands for (white space around it
    // allowed), or nothing.
    static std::optional<std::int64_t> parse(std::string_view text);
};

}  // namespace dravel
