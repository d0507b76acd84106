#include "Platform/log/LogText.h"

#include "Platform/log/LogEscaping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace dravel::platform {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i, std::uint32_t& scalar) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) length = 2, minimum = 0x80, scalar = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, minimum = 0x800, scalar = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, minimum = 0x10000, scalar = c & 0x07;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        scalar = (scalar << 6) | (byte(k) & 0x3F);
    }
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool isEscapedInLogs(char32_t s) {
    return (s >= 0x80 && s <= 0x9F) || s == 0x2028 || s == 0x2029 || s == 0x061C || s == 0x200E || s == 0x200F ||
           (s >= 0x202A && s <= 0x202E) || (s >= 0x2066 && s <= 0x2069);
}

std::string escapedLogText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 8);
    char buffer[16];
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::string_view piece;
        std::size_t consumed = 1;
        if (c == '\n') piece = "\\n";
        else if (c == '\r') piece = "\\r";
        else if (c == '\t') piece = "\\t";
        else if (c == '\\') piece = "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            piece = buffer;
        } else if (c < 0x80) {
            piece = text.substr(i, 1);
        } else {
            std::uint32_t scalar = 0;
            const std::size_t length = sequenceLength(text, i, scalar);
            if (length == 0) {
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                piece = buffer;
            } else {
                consumed = length;
                if (isEscapedInLogs(scalar)) {
                    std::snprintf(buffer, sizeof buffer, "\\u{%04x}", static_cast<unsigned>(scalar));
                    piece = buffer;
                } else {
                    piece = text.substr(i, length);
                }
            }
        }
        if (out.size() + piece.size() > maxBytes) {
            out += "\u2026";
            return out;
        }
        out += piece;
        i += consumed;
    }
    return out;
}

}  // namespace dravel::platform
