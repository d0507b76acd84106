#include "Dravel/onboarding/MacroDemoExamples.h"

#include <array>
#include <utility>

namespace dravel {

std::vector<MacroDemoExample> makeMacroDemoExamples(const MacroEngine& engine) {
    static constexpr std::array<std::pair<const char*, const char*>, 8> samples{{
        {"Math", "5+5="},
        {"Convert", "10km->mi"},
        {"Currency", "100usd->eur"},
        {"Date", "today"},
        {"Math", "2^10="},
        {"Convert", "100f->c"},
        {"Currency", "50gbp->jpy"},
        {"Date", "next-fri"},
    }};
    std::vector<MacroDemoExample> out;
    for (const auto& [category, input] : samples)
        if (auto result = engine.evaluate(input)) out.push_back({category, input, result->insertionText});
    return out;
}

}  // namespace dravel
