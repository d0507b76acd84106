#include "Dravel/writing/macros/MacroEngine.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"

namespace dravel {

std::optional<MacroResult> MacroEngine::evaluate(std::string_view query) const {
    const std::string_view trimmed = macro_syntax::trimmingSpacesAndTabs(query);
    if (trimmed.empty()) return std::nullopt;
    for (const auto& evaluator : evaluators)
        if (auto result = evaluator->evaluate(trimmed)) return result;
    return std::nullopt;
}

}  // namespace dravel
