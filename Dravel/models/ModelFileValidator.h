#pragma once

// The checks a downloaded or staged model file passes before it is moved
// into the models folder: its size, its SHA-256 digest and its GGUF header.

#include "Platform/runloop/Cancellation.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace dravel {

struct ModelValidationError {
    enum class Kind { sizeMismatch, checksumMismatch, fileUnreadable, notAModelFile, cancelled };
    Kind kind = Kind::fileUnreadable;
    std::int64_t expectedSize = 0;
    std::int64_t actualSize = 0;
    std::string expectedDigest;
    std::string actualDigest;
    std::string filename;

    std::string description() const;
    friend bool operator==(const ModelValidationError&, const ModelValidationError&) = default;
};

struct ModelFileValidator {
    static constexpr std::size_t chunkSize = 1 << 20;

    // Nothing to check without an expected size.
    static std::expected<void, ModelValidationError> verifySize(const std::filesystem::path& file,
                                                                std::optional<std::int64_t> expectedBytes);
    // 64 lower-case hex digits; cancelled within one chunk of the token.
    static std::expected<std::string, ModelValidationError> sha256Hex(
        const std::filesystem::path& file, const platform::CancellationToken& token = platform::CancellationToken());
    // The magic "GGUF", a known version (1 to 3) and plausible tensor and
    // metadata counts: an HTML page, an error body or another format fails.
    static std::expected<void, ModelValidationError> verifyGGUFHeader(const std::filesystem::path& file);
    // Size against the transfer's report and the record, then the header,
    // then the digest when one is expected (case-insensitive).
    static std::expected<void, ModelValidationError> validate(const std::filesystem::path& file,
                                                              std::optional<std::int64_t> reportedSize,
                                                              std::optional<std::int64_t> expectedSize,
                                                              const std::optional<std::string>& sha256,
                                                              const platform::CancellationToken& token);
};

}  // namespace dravel
