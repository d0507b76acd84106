#include "Platform/crypto/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>

namespace dravel::platform {
namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// OpenSSL takes lengths as int; larger inputs go in pieces.
constexpr std::size_t kMaxChunk = 1 << 30;

}  // namespace

std::string CryptoError::description() const {
    switch (code_) {
        case Code::invalidKeySize: return "The encryption key has the wrong size.";
        case Code::invalidNonceSize: return "The encryption nonce has the wrong size.";
        case Code::invalidBoxLength: return "The encrypted data is too short to be valid.";
        case Code::authenticationFailure:
            return "The encrypted data could not be opened: it was altered or sealed with another key.";
        case Code::invalidPublicKey: return "The public signing key is not valid.";
        case Code::invalidSignature: return "The signature is not valid.";
        case Code::fileUnreadable: return "The file could not be read.";
        case Code::randomUnavailable: return "The system could not provide secure random data.";
        case Code::internalFailure: return "The cryptographic operation failed.";
    }
    return "The cryptographic operation failed.";
}

SymmetricKey::~SymmetricKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::expected<SymmetricKey, CryptoError> SymmetricKey::generate() {
    SymmetricKey key;
    if (RAND_bytes(key.bytes_.data(), static_cast<int>(key.bytes_.size())) != 1)
        return std::unexpected(CryptoError::Code::randomUnavailable);
    return key;
}

std::expected<SymmetricKey, CryptoError> SymmetricKey::fromBytes(ByteView bytes) {
    if (bytes.size() != size) return std::unexpected(CryptoError::Code::invalidKeySize);
    SymmetricKey key;
    std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
    return key;
}

namespace AESGCM {

std::expected<Bytes, CryptoError> seal(ByteView plaintext, const SymmetricKey& key, ByteView authenticatedData) {
    std::array<std::uint8_t, nonceSize> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        return std::unexpected(CryptoError::Code::randomUnavailable);
    return seal(plaintext, key, nonce, authenticatedData);
}

std::expected<Bytes, CryptoError> seal(ByteView plaintext, const SymmetricKey& key, ByteView nonce,
                                       ByteView authenticatedData) {
    if (nonce.size() != nonceSize) return std::unexpected(CryptoError::Code::invalidNonceSize);
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::unexpected(CryptoError::Code::internalFailure);
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);

    int written = 0;
    for (std::size_t at = 0; at < authenticatedData.size(); at += kMaxChunk) {
        std::size_t n = std::min(kMaxChunk, authenticatedData.size() - at);
        if (EVP_EncryptUpdate(context.get(), nullptr, &written, authenticatedData.data() + at, static_cast<int>(n)) != 1)
            return std::unexpected(CryptoError::Code::internalFailure);
    }

    Bytes box(nonceSize + plaintext.size() + tagSize);
    std::copy(nonce.begin(), nonce.end(), box.begin());
    std::size_t out = nonceSize;
    for (std::size_t at = 0; at < plaintext.size(); at += kMaxChunk) {
        std::size_t n = std::min(kMaxChunk, plaintext.size() - at);
        if (EVP_EncryptUpdate(context.get(), box.data() + out, &written, plaintext.data() + at, static_cast<int>(n)) != 1)
            return std::unexpected(CryptoError::Code::internalFailure);
        out += static_cast<std::size_t>(written);
    }
    if (EVP_EncryptFinal_ex(context.get(), box.data() + out, &written) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);
    out += static_cast<std::size_t>(written);
    if (out != nonceSize + plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize), box.data() + out) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);
    return box;
}

std::expected<Bytes, CryptoError> open(ByteView combined, const SymmetricKey& key, ByteView authenticatedData) {
    if (combined.size() < nonceSize + tagSize) return std::unexpected(CryptoError::Code::invalidBoxLength);
    ByteView nonce = combined.first(nonceSize);
    ByteView ciphertext = combined.subspan(nonceSize, combined.size() - nonceSize - tagSize);
    std::array<std::uint8_t, tagSize> tag{};
    std::copy(combined.end() - static_cast<std::ptrdiff_t>(tagSize), combined.end(), tag.begin());

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::unexpected(CryptoError::Code::internalFailure);
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);

    int written = 0;
    for (std::size_t at = 0; at < authenticatedData.size(); at += kMaxChunk) {
        std::size_t n = std::min(kMaxChunk, authenticatedData.size() - at);
        if (EVP_DecryptUpdate(context.get(), nullptr, &written, authenticatedData.data() + at, static_cast<int>(n)) != 1)
            return std::unexpected(CryptoError::Code::internalFailure);
    }
    Bytes plaintext(ciphertext.size());
    std::size_t out = 0;
    for (std::size_t at = 0; at < ciphertext.size(); at += kMaxChunk) {
        std::size_t n = std::min(kMaxChunk, ciphertext.size() - at);
        if (EVP_DecryptUpdate(context.get(), plaintext.data() + out, &written, ciphertext.data() + at,
                              static_cast<int>(n)) != 1)
            return std::unexpected(CryptoError::Code::internalFailure);
        out += static_cast<std::size_t>(written);
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + out, &written) != 1) {
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return std::unexpected(CryptoError::Code::authenticationFailure);
    }
    return plaintext;
}

}  // namespace AESGCM

struct SHA256::State {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context{EVP_MD_CTX_new()};
};

SHA256::SHA256() : state_(new State) { EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr); }

SHA256::~SHA256() { delete state_; }

void SHA256::update(ByteView data) {
    if (!data.empty()) EVP_DigestUpdate(state_->context.get(), data.data(), data.size());
}

SHA256Digest SHA256::finalize() {
    SHA256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length);
    EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr);
    return digest;
}

SHA256Digest SHA256::hash(ByteView data) {
    SHA256Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::expected<SHA256Digest, CryptoError> SHA256::hashFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected(CryptoError::Code::fileUnreadable);
    SHA256 hasher;
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize n = file.gcount();
        if (n > 0) hasher.update(ByteView(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n)));
    }
    if (file.bad() || !file.eof()) return std::unexpected(CryptoError::Code::fileUnreadable);
    return hasher.finalize();
}

std::string hexString(ByteView bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

namespace Ed25519 {

std::expected<void, CryptoError> verify(ByteView publicKey, ByteView message, ByteView signature) {
    if (publicKey.size() != publicKeySize) return std::unexpected(CryptoError::Code::invalidPublicKey);
    if (signature.size() != signatureSize) return std::unexpected(CryptoError::Code::invalidSignature);
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!key) return std::unexpected(CryptoError::Code::invalidPublicKey);
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::unexpected(CryptoError::Code::internalFailure);
    if (EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) != 1)
        return std::unexpected(CryptoError::Code::invalidSignature);
    return {};
}

}  // namespace Ed25519

bool constantTimeEquals(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace dravel::platform
