#pragma once

// Base64 text (RFC 4648) to the bytes it stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

enum class Base64Alphabet {
    standard,  // "+" and "/"
    urlSafe,   // "-" and "_"
    either,    // both pairs, as a text may mix them
};

// The bytes of base64 text, with or without its "=" padding; none when the
// text holds a character outside the alphabet (or padding before its end) or
// has one character too many to be base64.
std::optional<std::string> base64Decoded(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::standard);
std::optional<std::vector<std::uint8_t>> base64DecodedBytes(std::string_view text,
                                                             Base64Alphabet alphabet = Base64Alphabet::standard);

}  // namespace dravel::platform
