#include "Dravel/writing/macros/MacroQuerySyntax.h"

#include "Platform/foundation/Text.h"

#include <charconv>
#include <cmath>

namespace dravel::macro_syntax {

namespace text = platform::text;

std::string_view trimmingSpacesAndTabs(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::optional<std::pair<std::string_view, std::string_view>> splitConversion(std::string_view query) {
    for (std::string_view separator : {std::string_view("->"), std::string_view("\u2192")}) {
        if (const std::size_t at = query.find(separator); at != std::string_view::npos)
            return std::pair{query.substr(0, at), query.substr(at + separator.size())};
    }
    // ASCII lower-casing keeps every byte offset.
    const std::string lowered = text::asciiLowercased(query);
    if (const std::size_t at = lowered.find(" to "); at != std::string::npos)
        return std::pair{query.substr(0, at), query.substr(at + 4)};
    return std::nullopt;
}

std::size_t amountPrefixLength(std::string_view s) {
    std::size_t offset = 0;
    while (offset < s.size()) {
        std::size_t next = offset;
        const char32_t c = text::decodeNext(s, next);
        if (c != U'.' && c != U'-' && c != U'+' && !text::isNumericScalar(c)) break;
        offset = next;
    }
    return offset;
}

std::optional<double> parseDecimal(std::string_view s) {
    // from_chars takes no "+"; a "+" before a second sign stays an error.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    if (s.empty() || (s.size() == 1 && s[0] == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::string formatNumber(double value, double integralLimit, int precision) {
    const double rounded = std::round(value);
    if (value == rounded && std::fabs(value) < integralLimit)
        return std::to_string(static_cast<std::int64_t>(rounded));
    // to_chars is printf's "%g" without the process locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

}  // namespace dravel::macro_syntax
