#include "Platform/defaults/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace dravel::platform {

namespace {

constexpr double kInt64Max = 9223372036854775807.0;

std::int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    double truncated = std::trunc(value);
    if (truncated >= kInt64Max) return std::numeric_limits<std::int64_t>::max();
    if (truncated <= -kInt64Max) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(truncated);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The leading integer of a string: white space, an optional sign, digits;
// clamped on overflow; 0 when there are no digits.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    if (negative) return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                                : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// The leading decimal number of a string (C locale); 0 when there is none.
double leadingDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double's range: infinity or zero with the sign, as strtod
        // reads it.
        std::string copy(text.substr(i, static_cast<std::size_t>(result.ptr - (text.data() + i))));
        return std::strtod(copy.c_str(), nullptr);
    }
    if (result.ec != std::errc()) return 0;
    return value;
}

std::string describeDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool UserDefaults::coerceBool(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::value_t::boolean: return value.get<bool>();
    case DefaultsValue::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case DefaultsValue::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case DefaultsValue::value_t::number_float: return value.get<double>() != 0.0;
    case DefaultsValue::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true")) return true;
        return leadingInteger(text) != 0;
    }
    default: return false;
    }
}

std::int64_t UserDefaults::coerceInteger(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case DefaultsValue::value_t::number_integer: return value.get<std::int64_t>();
    case DefaultsValue::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    case DefaultsValue::value_t::number_float: return clampToInt64(value.get<double>());
    case DefaultsValue::value_t::string: return leadingInteger(value.get_ref<const std::string&>());
    default: return 0;
    }
}

double UserDefaults::coerceDouble(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case DefaultsValue::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case DefaultsValue::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case DefaultsValue::value_t::number_float: return value.get<double>();
    case DefaultsValue::value_t::string: return leadingDouble(value.get_ref<const std::string&>());
    default: return 0.0;
    }
}

std::optional<std::string> UserDefaults::coerceString(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::value_t::string: return value.get<std::string>();
    case DefaultsValue::value_t::boolean: return std::string(value.get<bool>() ? "1" : "0");
    case DefaultsValue::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case DefaultsValue::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case DefaultsValue::value_t::number_float: return describeDouble(value.get<double>());
    default: return std::nullopt;
    }
}

bool UserDefaults::contains(std::string_view key) const {
    return read(key, [](const DefaultsValue&) {});
}

bool UserDefaults::boolValue(std::string_view key) const {
    bool result = false;
    read(key, [&](const DefaultsValue& value) { result = coerceBool(value); });
    return result;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    std::int64_t result = 0;
    read(key, [&](const DefaultsValue& value) { result = coerceInteger(value); });
    return result;
}

double UserDefaults::doubleValue(std::string_view key) const {
    double result = 0;
    read(key, [&](const DefaultsValue& value) { result = coerceDouble(value); });
    return result;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    std::optional<std::string> result;
    read(key, [&](const DefaultsValue& value) { result = coerceString(value); });
    return result;
}

std::optional<DefaultsData> UserDefaults::data(std::string_view key) const {
    std::optional<DefaultsData> result;
    read(key, [&](const DefaultsValue& value) {
        if (value.is_binary()) {
            const auto& binary = value.get_binary();
            result = DefaultsData(binary.begin(), binary.end());
        }
    });
    return result;
}

std::optional<std::vector<DefaultsValue>> UserDefaults::array(std::string_view key) const {
    std::optional<std::vector<DefaultsValue>> result;
    read(key, [&](const DefaultsValue& value) {
        if (value.is_array()) result = value.get<std::vector<DefaultsValue>>();
    });
    return result;
}

std::optional<DefaultsValue> UserDefaults::dictionary(std::string_view key) const {
    std::optional<DefaultsValue> result;
    read(key, [&](const DefaultsValue& value) {
        if (value.is_object()) result = value;
    });
    return result;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    std::optional<std::vector<std::string>> result;
    read(key, [&](const DefaultsValue& value) {
        if (!value.is_array()) return;
        std::vector<std::string> strings;
        strings.reserve(value.size());
        for (const auto& element : value) {
            if (!element.is_string()) return;
            strings.push_back(element.get<std::string>());
        }
        result = std::move(strings);
    });
    return result;
}

void UserDefaults::setData(std::string_view key, const DefaultsData& value) {
    set(key, DefaultsValue::binary(value));
}

}  // namespace dravel::platform
