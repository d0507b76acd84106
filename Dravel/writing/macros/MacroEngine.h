#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"

#include <memory>
#include <vector>

namespace dravel {

// Asks its evaluators in order; the first that understands a query answers.
struct MacroEngine {
    std::vector<std::shared_ptr<const MacroEvaluating>> evaluators;

    // The query without leading and trailing spaces and tabs; an empty query
    // has no result.
    std::optional<MacroResult> evaluate(std::string_view query) const;
};

}  // namespace dravel
