#include "Platform/foundation/SecureRandom.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <limits>

namespace dravel::platform {

std::string SecureRandomError::description() const {
    switch (kind) {
    case Kind::unavailable:
        return "The system's secure random number generator is unavailable.";
    case Kind::invalidRange:
        return "The requested random range is empty.";
    }
    return "Secure random error.";
}

std::expected<void, SecureRandomError> fillSecureRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t chunk = std::min<std::size_t>(out.size() - done, INT_MAX);
        if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) == 1) {
            done += chunk;
            continue;
        }
        // OpenSSL could not seed itself: ask the kernel directly.
        const ssize_t n = getrandom(out.data() + done, chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SecureRandomError{SecureRandomError::Kind::unavailable});
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, SecureRandomError> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (auto r = fillSecureRandom(bytes); !r) return std::unexpected(r.error());
    return bytes;
}

std::expected<std::uint64_t, SecureRandomError> secureRandomUInt64() {
    std::uint8_t b[8];
    if (auto r = fillSecureRandom(b); !r) return std::unexpected(r.error());
    std::uint64_t v = 0;
    for (std::uint8_t x : b) v = (v << 8) | x;
    return v;
}

std::expected<std::int64_t, SecureRandomError> secureRandomInteger(std::int64_t lowest, std::int64_t highest) {
    if (lowest > highest) return std::unexpected(SecureRandomError{SecureRandomError::Kind::invalidRange});
    const std::uint64_t span = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
    if (span == std::numeric_limits<std::uint64_t>::max()) {
        auto r = secureRandomUInt64();
        if (!r) return std::unexpected(r.error());
        return static_cast<std::int64_t>(*r);
    }
    const std::uint64_t count = span + 1;
    // Reject the values below 2^64 mod count so every residue is equally likely.
    const std::uint64_t threshold = (0 - count) % count;
    while (true) {
        auto r = secureRandomUInt64();
        if (!r) return std::unexpected(r.error());
        if (*r >= threshold) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(lowest) + *r % count);
        }
    }
}

}  // namespace dravel::platform
