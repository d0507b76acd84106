#include "Platform/foundation/Base64.h"

namespace dravel::platform {

namespace {

int valueOf(char c, Base64Alphabet alphabet) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    const bool standard = alphabet != Base64Alphabet::urlSafe;
    const bool urlSafe = alphabet != Base64Alphabet::standard;
    if ((c == '+' && standard) || (c == '-' && urlSafe)) return 62;
    if ((c == '/' && standard) || (c == '_' && urlSafe)) return 63;
    return -1;
}

template <class Bytes>
std::optional<Bytes> decoded(std::string_view text, Base64Alphabet alphabet) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = valueOf(c, alphabet);
        if (value < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<typename Bytes::value_type>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> base64Decoded(std::string_view text, Base64Alphabet alphabet) {
    return decoded<std::string>(text, alphabet);
}

std::optional<std::vector<std::uint8_t>> base64DecodedBytes(std::string_view text, Base64Alphabet alphabet) {
    return decoded<std::vector<std::uint8_t>>(text, alphabet);
}

}  // namespace dravel::platform
