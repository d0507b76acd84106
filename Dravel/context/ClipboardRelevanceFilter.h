#pragma once

// Whether the clipboard text may enter the prompt: only a copy made after
// the filter first looked (with or without text on the clipboard then), seen
// less than 300 seconds ago, that shares a word of three or more characters
// with the recent typing. Main thread.

#include "Dravel/context/ContextInterfaces.h"
#include "Platform/runloop/Clock.h"

#include <chrono>
#include <variant>

namespace dravel {

class ClipboardRelevanceFilter final : public ClipboardRelevanceFiltering {
public:
    static constexpr std::chrono::seconds kMaximumAge{300};

    explicit ClipboardRelevanceFilter(const platform::Clock& clock);

    std::optional<std::string> relevantText(const std::optional<std::string>& clipboardText, std::int64_t changeCount,
                                            std::string_view typedText) override;

private:
    struct Baseline {
        std::int64_t changeCount;
    };
    struct Changed {
        std::int64_t changeCount;
        platform::MonotonicTime at;
    };
    std::variant<std::monostate, Baseline, Changed> observation_;
    const platform::Clock& clock_;
};

}  // namespace dravel
