#pragma once

// Authenticated sealing with AES-256-GCM in the combined box layout
// (12-byte nonce || ciphertext || 16-byte tag), SHA-256, Ed25519 signature
// verification and constant-time comparison, on OpenSSL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class CryptoError {
public:
    enum class Code {
        invalidKeySize,       // a key of the wrong length
        invalidNonceSize,     // a nonce of the wrong length
        invalidBoxLength,     // a sealed box too short to hold nonce and tag
        authenticationFailure,  // the box was altered, or sealed with another key
        invalidPublicKey,
        invalidSignature,     // a signature of the wrong length or that does not verify
        fileUnreadable,
        randomUnavailable,
        internalFailure,
    };

    CryptoError(Code code) : code_(code) {}  // NOLINT: implicit from its code
    Code code() const { return code_; }
    std::string description() const;
    friend bool operator==(const CryptoError&, const CryptoError&) = default;

private:
    Code code_;
};

// A 256-bit key. Its bytes are wiped when it is destroyed.
class SymmetricKey {
public:
    static constexpr std::size_t size = 32;

    // A new random key from the system's secure generator.
    static std::expected<SymmetricKey, CryptoError> generate();
    // A key from existing bytes (exactly 32).
    static std::expected<SymmetricKey, CryptoError> fromBytes(ByteView bytes);

    SymmetricKey(const SymmetricKey&) = default;
    SymmetricKey& operator=(const SymmetricKey&) = default;
    ~SymmetricKey();

    ByteView bytes() const { return bytes_; }

private:
    SymmetricKey() = default;
    std::array<std::uint8_t, size> bytes_{};
};

namespace AESGCM {
inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;

// Seals with a fresh random nonce; returns nonce || ciphertext || tag.
std::expected<Bytes, CryptoError> seal(ByteView plaintext, const SymmetricKey& key,
                                       ByteView authenticatedData = {});
// Seals with the given 12-byte nonce (never reuse a nonce with one key).
std::expected<Bytes, CryptoError> seal(ByteView plaintext, const SymmetricKey& key, ByteView nonce,
                                       ByteView authenticatedData);
// Opens a combined box; fails with authenticationFailure when the box, the
// key or the authenticated data does not match.
std::expected<Bytes, CryptoError> open(ByteView combined, const SymmetricKey& key, ByteView authenticatedData = {});
}  // namespace AESGCM

using SHA256Digest = std::array<std::uint8_t, 32>;

// SHA-256, one-shot or fed piece by piece.
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void update(ByteView data);
    void update(std::string_view data) { update(bytesOf(data)); }
    // The digest of everything fed so far; the hasher starts over afterwards.
    SHA256Digest finalize();

    static SHA256Digest hash(ByteView data);
    static SHA256Digest hash(std::string_view data) { return hash(bytesOf(data)); }
    // Streams the file in blocks; never reads it whole into memory.
    static std::expected<SHA256Digest, CryptoError> hashFile(const std::filesystem::path& path);

private:
    struct State;
    State* state_;
};

// Lower-case hexadecimal text of bytes.
std::string hexString(ByteView bytes);
inline std::string hexString(const SHA256Digest& digest) { return hexString(ByteView(digest)); }

namespace Ed25519 {
inline constexpr std::size_t publicKeySize = 32;
inline constexpr std::size_t signatureSize = 64;
// Succeeds when `signature` is a valid signature of `message` under the
// public key; invalidPublicKey / invalidSignature otherwise.
std::expected<void, CryptoError> verify(ByteView publicKey, ByteView message, ByteView signature);
}  // namespace Ed25519

// Compares without leaking where the inputs differ; inputs of different
// lengths are unequal.
bool constantTimeEquals(ByteView a, ByteView b);

}  // namespace dravel::platform
