#include "Dravel/models/ModelFileValidator.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Text.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
                   std::to_string(expectedSize) + ". The download may have been truncated.";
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
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(unreadable(file));
    auto actual = static_cast<std::int64_t>(info.st_size);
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
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(unreadable(file));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(unreadable(file));
    }
    platform::SHA256 hasher;
    std::vector<std::uint8_t> buffer(chunkSize);
    while (true) {
        if (token.isCancelled()) {
            ::close(fd);
            return std::unexpected(ModelValidationError{ModelValidationError::Kind::cancelled});
        }
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::unexpected(unreadable(file));
        }
        if (n == 0) break;
        hasher.update(platform::ByteView(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return platform::hexString(hasher.finalize());
}

std::expected<void, ModelValidationError> ModelFileValidator::verifyGGUFHeader(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(unreadable(file));
    unsigned char header[24] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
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
