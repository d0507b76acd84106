#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"

#include <cstddef>

namespace dravel {

// Arithmetic with + - * / ^, parentheses, decimals and postfix percent, in
// 64-bit floating point. Asked last by the macro engine. A query longer than
// `maxQueryBytes` or nested deeper than `maxNestingDepth` (parentheses and
// chained powers) has no result, so no query can exhaust the stack.
class ArithmeticEvaluator final : public MacroEvaluating {
public:
    static constexpr std::size_t maxQueryBytes = 512;
    static constexpr int maxNestingDepth = 32;

    std::optional<MacroResult> evaluate(std::string_view query) const override;
};

}  // namespace dravel
