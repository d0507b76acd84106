#pragma once

// Secure random numbers from the operating system's generator (OpenSSL's
// RAND_bytes, falling back to getrandom(2)).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dravel::platform {

struct SecureRandomError {
    enum class Kind { unavailable, invalidRange };
    Kind kind = Kind::unavailable;
    std::string description() const;
};

std::expected<void, SecureRandomError> fillSecureRandom(std::span<std::uint8_t> out);
std::expected<std::vector<std::uint8_t>, SecureRandomError> secureRandomBytes(std::size_t count);
// A uniformly distributed integer in [lowest, highest] (no modulo bias).
// lowest > highest is invalidRange.
std::expected<std::int64_t, SecureRandomError> secureRandomInteger(std::int64_t lowest, std::int64_t highest);
std::expected<std::uint64_t, SecureRandomError> secureRandomUInt64();

}  // namespace dravel::platform
