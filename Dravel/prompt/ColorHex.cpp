#include "Dravel/prompt/ColorHex.h"

#include "Platform/foundation/Text.h"

#include <cmath>
#include <cstdio>

namespace dravel {

std::optional<std::string> hexString(const SRGBColor& color) {
    const double components[3] = {color.red, color.green, color.blue};
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        const double c = components[i];
        if (!std::isfinite(c) || c < 0.0 || c > 1.0) return std::nullopt;
        bytes[i] = static_cast<int>(std::round(c * 255.0));  // halves away from zero
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
    return std::string(buffer);
}

std::optional<SRGBColor> colorFromHexString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = platform::text::trimmingWhitespace(*text);
    if (trimmed.size() != 6) return std::nullopt;
    unsigned value = 0;
    for (char c : trimmed) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + digit;
    }
    return SRGBColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0};
}

}  // namespace dravel
