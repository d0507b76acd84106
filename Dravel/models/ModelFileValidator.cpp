#include "Dravel/models/ModelFileValidator.h"

#include "Dravel/models/RegularFile.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace dravel {
namespace {

ModelValidationError unreadable(const std::filesystem::path& file) {
    ModelValidationError error;
    error.kind = ModelValidationError::Kind::fileUnreadable;
    error.filename = file.filename().string();
    return error;
}

std::string shortDigest(const std::string& digest) {
    std::string lower = platform::text::asciiLowercased(digest);
    if (lower.size() > 16) lower.resize(16);
    return lower + "\u2026";
}

std::uint32_t readU32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t readU64(const unsigned char* p) {
    return static_cast<std::uint64_t>(readU32(p)) | (static_cast<std::uint64_t>(readU32(p + 4)) << 32);
}

}  // namespace

std::string ModelValidationError::description() const {
    switch (kind) {
        case Kind::sizeMismatch:
            return "Downloaded file is " + std::to_string(actualSize) + " bytes; expected " +
                   std::to_string(expectedSize) + "." +
                   (actualSize < expectedSize ? " The download may have been truncated."
                                              : " The server sent a larger file than the one listed.");
        case Kind::checksumMismatch:
            return "Downloaded file's checksum (" + shortDigest(actualDigest) + ") doesn't match the expected (" +
                   shortDigest(expectedDigest) + "). The file may be corrupt.";
        case Kind::fileUnreadable: return "Couldn't read " + filename + " for validation.";
        case Kind::notAModelFile:
            return "Downloaded file " + filename + " is not a GGUF model. The server may have sent an error page.";
        case Kind::cancelled: return "Validation was cancelled.";
    }
    return {};
}

std::expected<void, ModelValidationError> ModelFileValidator::verifySize(const std::filesystem::path& file,
                                                                         std::optional<std::int64_t> expectedBytes) {
    if (!expectedBytes) return {};
    RegularFile opened(file);
    if (!opened.isOpen()) return std::unexpected(unreadable(file));
    auto actual = static_cast<std::int64_t>(opened.size());
    if (actual == *expectedBytes) return {};
    ModelValidationError error;
    error.kind = ModelValidationError::Kind::sizeMismatch;
    error.expectedSize = *expectedBytes;
    error.actualSize = actual;
    error.filename = file.filename().string();
    return std::unexpected(error);
}

std::expected<std::string, ModelValidationError> ModelFileValidator::sha256Hex(
    const std::filesystem::path& file, const platform::CancellationToken& token) {
    RegularFile opened(file);
    if (!opened.isOpen()) return std::unexpected(unreadable(file));
    platform::SHA256 hasher;
    std::vector<std::uint8_t> buffer(chunkSize);
    // The digest covers the file as it was opened, however it grows meanwhile.
    std::uint64_t remaining = opened.size();
    while (remaining > 0) {
        if (token.isCancelled()) return std::unexpected(ModelValidationError{ModelValidationError::Kind::cancelled});
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
        ssize_t n = ::read(opened.descriptor(), buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(unreadable(file));
        if (n == 0) break;
        hasher.update(platform::ByteView(buffer.data(), static_cast<std::size_t>(n)));
        remaining -= static_cast<std::uint64_t>(n);
    }
    if (token.isCancelled()) return std::unexpected(ModelValidationError{ModelValidationError::Kind::cancelled});
    return platform::hexString(hasher.finalize());
}

std::expected<void, ModelValidationError> ModelFileValidator::verifyGGUFHeader(const std::filesystem::path& file) {
    RegularFile opened(file);
    if (!opened.isOpen()) return std::unexpected(unreadable(file));
    unsigned char header[24] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        ssize_t n = ::read(opened.descriptor(), header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ModelValidationError error;
    error.kind = ModelValidationError::Kind::notAModelFile;
    error.filename = file.filename().string();
    if (got < 8 || std::memcmp(header, "GGUF", 4) != 0) return std::unexpected(error);
    std::uint32_t version = readU32(header + 4);
    if (version < 1 || version > 3) return std::unexpected(error);
    if (version >= 2) {
        if (got < sizeof header) return std::unexpected(error);
        // Bounds far above any real model; a garbage header trips them.
        if (readU64(header + 8) > (1ull << 24) || readU64(header + 16) > (1ull << 20)) return std::unexpected(error);
    }
    return {};
}

std::expected<void, ModelValidationError> ModelFileValidator::validate(const std::filesystem::path& file,
                                                                       std::optional<std::int64_t> reportedSize,
                                                                       std::optional<std::int64_t> expectedSize,
                                                                       const std::optional<std::string>& sha256,
                                                                       const platform::CancellationToken& token) {
    if (reportedSize && *reportedSize >= 1) {
        if (auto ok = verifySize(file, reportedSize); !ok) return ok;
    }
    if (auto ok = verifySize(file, expectedSize); !ok) return ok;
    if (auto ok = verifyGGUFHeader(file); !ok) return ok;
    if (sha256) {
        auto digest = sha256Hex(file, token);
        if (!digest) return std::unexpected(digest.error());
        if (*digest != platform::text::asciiLowercased(*sha256)) {
            ModelValidationError error;
            error.kind = ModelValidationError::Kind::checksumMismatch;
            error.expectedDigest = *sha256;
            error.actualDigest = *digest;
            error.filename = file.filename().string();
            return std::unexpected(error);
        }
    }
    return {};
}

}  // namespace dravel
