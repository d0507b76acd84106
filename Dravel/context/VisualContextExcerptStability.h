#pragma once

// Whether a newly recognised excerpt differs from the excerpt in use in a
// way that matters, or only by recognition noise (digits, single letters,
// small misreadings, rewrapped lines). Pure; the work is bounded by a
// budget of distance cells, and running out of it counts as a change.

#include <cstdint>
#include <string_view>

namespace dravel {

class VisualContextExcerptStability {
public:
    VisualContextExcerptStability() = delete;

    static constexpr std::int64_t kDefaultOperationBudget = 200000;

    static bool isMeaningfulChange(std::string_view from, std::string_view to,
                                   std::int64_t operationBudget = kDefaultOperationBudget);
};

}  // namespace dravel
