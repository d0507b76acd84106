#pragma once

// Locale-aware number formatting on ICU.

#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

// `value` as an amount of the currency with the given ISO 4217 code, in the
// style of the locale ("€92.00" in en_US, "92,00 €" in de_DE). Nothing when
// the code is not three letters, the value is not finite or formatting fails.
std::optional<std::string> formatCurrency(double value, std::string_view currencyCode, std::string_view locale);

}  // namespace dravel::platform
