#pragma once

#include "Dravel/writing/macros/MacroEngine.h"
#include "Dravel/writing/macros/RandomMacroEvaluator.h"
#include "Platform/foundation/Calendar.h"

#include <functional>
#include <string>

namespace dravel {

// What the five evaluators are built with.
struct MacroEnvironment {
    std::function<platform::WallTime()> now;  // the wall clock's current date
    platform::Calendar calendar;              // the user's calendar, time zone and locale
    std::string locale;                       // the user's locale
    RandomMacroEvaluator::RandomSource randomSource;
    RandomMacroEvaluator::UUIDSource uuidSource;
};

// The engine with its evaluators in their fixed order: date, random, unit
// conversion, currency (with the built-in rates), arithmetic.
MacroEngine makeStandardMacroEngine(const MacroEnvironment& environment);

}  // namespace dravel
