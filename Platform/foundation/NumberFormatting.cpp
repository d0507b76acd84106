#include "Platform/foundation/NumberFormatting.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace dravel::platform {

std::optional<std::string> formatCurrency(double value, std::string_view currencyCode, std::string_view locale) {
    if (!std::isfinite(value) || currencyCode.size() != 3) return std::nullopt;
    for (char c : currencyCode)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createCurrencyInstance(icu::Locale(std::string(locale).c_str()), status));
    if (U_FAILURE(status) || !formatter) return std::nullopt;
    icu::UnicodeString code(currencyCode.data(), static_cast<int32_t>(currencyCode.size()), US_INV);
    formatter->setCurrency(code.getTerminatedBuffer(), status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString out;
    formatter->format(value, out);
    std::string text;
    out.toUTF8String(text);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace dravel::platform
