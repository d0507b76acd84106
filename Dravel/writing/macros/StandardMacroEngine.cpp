#include "Dravel/writing/macros/StandardMacroEngine.h"

#include "Dravel/writing/macros/ArithmeticEvaluator.h"
#include "Dravel/writing/macros/CurrencyEvaluator.h"
#include "Dravel/writing/macros/DateMacroEvaluator.h"
#include "Dravel/writing/macros/UnitConversionEvaluator.h"

namespace dravel {

MacroEngine makeStandardMacroEngine(const MacroEnvironment& environment) {
    MacroEngine engine;
    engine.evaluators = {
        std::make_shared<DateMacroEvaluator>(environment.now, environment.calendar, environment.locale),
        std::make_shared<RandomMacroEvaluator>(environment.randomSource, environment.uuidSource),
        std::make_shared<UnitConversionEvaluator>(),
        std::make_shared<CurrencyEvaluator>(environment.locale, CurrencyRateTable::builtIn()),
        std::make_shared<ArithmeticEvaluator>(),
    };
    return engine;
}

}  // namespace dravel
