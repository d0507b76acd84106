#pragma once

#include "Dravel/writing/macros/CurrencyRateTable.h"
#include "Dravel/writing/macros/MacroEvaluating.h"

#include <string>

namespace dravel {

// Converts an amount of one currency into another with a fixed rate table
// ("100usd->eur", "100 dollars to yen", "$25 to cad") and formats it as the
// target currency in `locale`. Works offline only; the preview adds that the
// figure is approximate, from the table's fixed rates of its month.
class CurrencyEvaluator final : public MacroEvaluating {
public:
    CurrencyEvaluator(std::string locale, CurrencyRateTable table)
        : locale_(std::move(locale)), table_(std::move(table)) {}

    std::optional<MacroResult> evaluate(std::string_view query) const override;

private:
    std::string locale_;
    CurrencyRateTable table_;
};

}  // namespace dravel
