#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"

namespace dravel {

// Converts a measurement between two units of one quantity (length, mass,
// temperature, volume): "5km->mi", "100f->c", "10 kg to lb".
class UnitConversionEvaluator final : public MacroEvaluating {
public:
    std::optional<MacroResult> evaluate(std::string_view query) const override;
};

}  // namespace dravel
