#include "Dravel/writing/macros/UnitConversionEvaluator.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/foundation/Text.h"

#include <cmath>
#include <vector>
#include <unordered_map>

namespace dravel {

namespace text = platform::text;

namespace {

enum class Quantity { length, mass, temperature, volume };

// A unit as a linear map to its quantity's base unit (metre, kilogram,
// kelvin, litre): base = value * factor + offset.
struct Unit {
    Quantity quantity = Quantity::length;
    double factor = 1;
    double offset = 0;
    friend bool operator==(const Unit&, const Unit&) = default;
};

// The US customary gallon; the other US volumes are fractions of it.
constexpr double kGallon = 3.785411784;
constexpr double kFluidOunce = kGallon / 128;

const std::unordered_map<std::string_view, Unit>& unitWords() {
    static const std::unordered_map<std::string_view, Unit> table = [] {
        struct Group {
            Unit unit;
            std::vector<std::string_view> words;
        };
        const Group groups[] = {
            {{Quantity::length, 0.001}, {"mm", "millimeter", "millimeters", "millimetre", "millimetres"}},
            {{Quantity::length, 0.01}, {"cm", "centimeter", "centimeters", "centimetre", "centimetres"}},
            {{Quantity::length, 1}, {"m", "meter", "meters", "metre", "metres"}},
            {{Quantity::length, 1000}, {"km", "kilometer", "kilometers", "kilometre", "kilometres"}},
            {{Quantity::length, 0.0254}, {"in", "inch", "inches"}},
            {{Quantity::length, 0.3048}, {"ft", "foot", "feet"}},
            {{Quantity::length, 0.9144}, {"yd", "yard", "yards"}},
            {{Quantity::length, 1609.344}, {"mi", "mile", "miles"}},
            {{Quantity::mass, 0.000001}, {"mg", "milligram", "milligrams"}},
            {{Quantity::mass, 0.001}, {"g", "gram", "grams"}},
            {{Quantity::mass, 1}, {"kg", "kgs", "kilo", "kilos", "kilogram", "kilograms"}},
            {{Quantity::mass, 0.028349523125}, {"oz", "ounce", "ounces"}},
            {{Quantity::mass, 0.45359237}, {"lb", "lbs", "pound", "pounds"}},
            {{Quantity::mass, 6.35029318}, {"st", "stone", "stones"}},
            {{Quantity::temperature, 1, 273.15}, {"c", "celsius", "centigrade"}},
            {{Quantity::temperature, 5.0 / 9.0, 459.67 * 5.0 / 9.0}, {"f", "fahrenheit"}},
            {{Quantity::temperature, 1, 0}, {"k", "kelvin"}},
            {{Quantity::volume, 0.001}, {"ml", "milliliter", "milliliters", "millilitre", "millilitres"}},
            {{Quantity::volume, 1}, {"l", "liter", "liters", "litre", "litres"}},
            {{Quantity::volume, kFluidOunce * 8}, {"cup", "cups"}},
            {{Quantity::volume, kFluidOunce / 2}, {"tbsp", "tablespoon", "tablespoons"}},
            {{Quantity::volume, kFluidOunce / 6}, {"tsp", "teaspoon", "teaspoons"}},
            {{Quantity::volume, kFluidOunce}, {"floz"}},
            {{Quantity::volume, kGallon}, {"gal", "gallon", "gallons"}},
            {{Quantity::volume, kGallon / 8}, {"pt", "pint", "pints"}},
            {{Quantity::volume, kGallon / 4}, {"qt", "quart", "quarts"}},
        };
        std::unordered_map<std::string_view, Unit> map;
        for (const auto& [unit, words] : groups)
            for (std::string_view word : words) map.emplace(word, unit);
        return map;
    }();
    return table;
}

}  // namespace

std::optional<MacroResult> UnitConversionEvaluator::evaluate(std::string_view query) const {
    const auto sides = macro_syntax::splitConversion(query);
    if (!sides) return std::nullopt;
    const std::string targetWord = text::lowercased(macro_syntax::trimmingSpacesAndTabs(sides->second));
    const std::string_view source = macro_syntax::trimmingSpacesAndTabs(sides->first);
    const std::size_t length = macro_syntax::amountPrefixLength(source);
    const std::string sourceWord = text::lowercased(macro_syntax::trimmingSpacesAndTabs(source.substr(length)));
    const auto amount = macro_syntax::parseDecimal(source.substr(0, length));
    if (!amount || sourceWord.empty() || targetWord.empty()) return std::nullopt;

    const auto from = unitWords().find(sourceWord);
    const auto to = unitWords().find(targetWord);
    if (from == unitWords().end() || to == unitWords().end()) return std::nullopt;
    if (from->second.quantity != to->second.quantity) return std::nullopt;

    double value = *amount;
    if (from->second != to->second) {
        const double base = value * from->second.factor + from->second.offset;
        value = (base - to->second.offset) / to->second.factor;
    }
    if (!std::isfinite(value)) return std::nullopt;
    const std::string answer = macro_syntax::formatNumber(value, 1e12, 4) + " " + targetWord;
    return MacroResult{answer, answer};
}

}  // namespace dravel
