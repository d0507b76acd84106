#pragma once

// Random (version 4) UUIDs. The text form is the canonical 8-4-4-4-12 form
// in upper case, like the platform's uuidString.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero).
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random version-4 UUID from the secure random source.
    static Uuid random();
    // Parses the canonical 36-character form, either case. Anything else
    // (braces, missing hyphens, other lengths) gives nothing.
    static std::optional<Uuid> parse(std::string_view text);

    std::string uuidString() const;  // upper case
    const Bytes& bytes() const { return bytes_; }
    int version() const { return bytes_[6] >> 4; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace dravel::platform

template <>
struct std::hash<dravel::platform::Uuid> {
    std::size_t operator()(const dravel::platform::Uuid& u) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
