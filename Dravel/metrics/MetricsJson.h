#pragma once

// Reading the stored metrics: a whole number however the JSON wrote it.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>

namespace dravel::metrics_json {

// An integer, an unsigned number that fits, or a real without a fractional
// part within range; none otherwise.
inline std::optional<std::int64_t> integerValue(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace dravel::metrics_json
