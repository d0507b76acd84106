#pragma once

// The pieces of query syntax that several macro evaluators share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dravel::macro_syntax {

// Without leading and trailing spaces and tabs (line breaks are kept).
std::string_view trimmingSpacesAndTabs(std::string_view s);

// The source and target sides of a conversion, split at the first "->",
// else the first "→", else the first " to " in any letter case.
std::optional<std::pair<std::string_view, std::string_view>> splitConversion(std::string_view query);

// The byte length of the longest prefix of Unicode number characters, "."
// "-" and "+".
std::size_t amountPrefixLength(std::string_view s);

// The whole text as a decimal floating-point number in the C locale (an
// optional sign, digits with at most one point, an optional exponent).
// Anything else, an infinite or a not-a-number value gives nothing.
std::optional<double> parseDecimal(std::string_view s);

// The whole text as a base-10 integer: an optional "+" or "-", then one or
// more ASCII digits, without overflow.
std::optional<std::int64_t> parseInteger(std::string_view s);

// A value that equals its nearest integer (halves away from zero) and whose
// magnitude is below `integralLimit` as the digits of that integer;
// otherwise printf's "%.<precision>g".
std::string formatNumber(double value, double integralLimit, int precision);

}  // namespace dravel::macro_syntax
