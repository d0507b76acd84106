#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Why a feed or an update archive was refused.
enum class UpdateFeedError {
    invalidFeedAddress,
    invalidPublicKey,
    network,
    badStatus,
    malformedFeed,
    signatureMismatch,
    invalidArchiveAddress,
    downloadFailed,
    archiveLengthMismatch,
    archiveSignatureMismatch,
};
std::string description(UpdateFeedError error);

// Compares dotted versions part by part: numeric parts as numbers, others as
// text; a missing part counts as 0 ("1.2" equals "1.2.0"). Negative, zero or
// positive as a is lower than, equal to or higher than b.
int compareVersions(std::string_view a, std::string_view b);

// Standard base64 (with or without padding); absent when the text is not
// base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

// One release the feed offers.
struct UpdateItem {
    std::string version;       // compared with the running build's short version
    std::string title;         // optional display title
    std::string archiveURL;    // absolute https address of the archive
    std::uint64_t archiveLength = 0;
    std::vector<std::uint8_t> archiveSignature;  // Ed25519 over the archive's bytes
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// The update feed. On the wire it is a JSON envelope
//   {"payload": "<feed JSON text>", "signature": "<base64 Ed25519 signature>"}
// whose signature covers the payload's UTF-8 bytes; the payload is
//   {"items": [{"version": "1.2.0", "title": "...", "url": "https://...",
//               "length": 123, "signature": "<base64>"}]}
// Nothing of the payload is read before its signature is verified.
struct UpdateFeed {
    std::vector<UpdateItem> items;

    // Verifies the envelope with the 32-byte public key, then parses the
    // payload. Any missing, mistyped or out-of-range member is malformedFeed.
    static std::expected<UpdateFeed, UpdateFeedError> parseVerified(std::string_view document,
                                                                   const std::vector<std::uint8_t>& publicKey);

    // The newest item whose version is higher than `currentVersion`.
    std::optional<UpdateItem> newestItem(std::string_view currentVersion) const;
};

}  // namespace dravel
