#include "Dravel/app/updates/UpdateFeed.h"

#include "Dravel/app/updates/FeedAddress.h"
#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace dravel {

std::string description(UpdateFeedError error) {
    switch (error) {
    case UpdateFeedError::invalidFeedAddress: return "The update feed address is not an absolute HTTPS address.";
    case UpdateFeedError::invalidPublicKey: return "The update signing key is not a valid Ed25519 public key.";
    case UpdateFeedError::network: return "The update feed could not be reached.";
    case UpdateFeedError::badStatus: return "The update server answered with an error.";
    case UpdateFeedError::malformedFeed: return "The update feed could not be read.";
    case UpdateFeedError::signatureMismatch: return "The update feed's signature is not valid.";
    case UpdateFeedError::invalidArchiveAddress: return "The update archive address is not an absolute HTTPS address.";
    case UpdateFeedError::downloadFailed: return "The update could not be downloaded.";
    case UpdateFeedError::archiveLengthMismatch: return "The downloaded update has the wrong size.";
    case UpdateFeedError::archiveSignatureMismatch: return "The downloaded update's signature is not valid.";
    }
    return "The update failed.";
}

namespace {

std::vector<std::string_view> versionParts(std::string_view v) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= v.size()) {
        auto dot = v.find('.', start);
        if (dot == std::string_view::npos) dot = v.size();
        parts.push_back(v.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

std::optional<unsigned long long> numeric(std::string_view s) {
    if (s.empty()) return 0ULL;
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a), pb = versionParts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view x = i < pa.size() ? pa[i] : std::string_view{};
        std::string_view y = i < pb.size() ? pb[i] : std::string_view{};
        auto nx = numeric(x), ny = numeric(y);
        if (nx && ny) {
            if (*nx != *ny) return *nx < *ny ? -1 : 1;
        } else if (int c = x.compare(y); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    return platform::base64DecodedBytes(text);
}

std::expected<UpdateFeed, UpdateFeedError> UpdateFeed::parseVerified(std::string_view document,
                                                                    const std::vector<std::uint8_t>& publicKey) {
    if (publicKey.size() != platform::Ed25519::publicKeySize) return std::unexpected(UpdateFeedError::invalidPublicKey);
    auto envelope = nlohmann::json::parse(document, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return std::unexpected(UpdateFeedError::malformedFeed);
    auto payload = envelope.find("payload");
    auto signatureText = envelope.find("signature");
    if (payload == envelope.end() || !payload->is_string() || signatureText == envelope.end() ||
        !signatureText->is_string())
        return std::unexpected(UpdateFeedError::malformedFeed);
    auto signature = decodeBase64(signatureText->get_ref<const std::string&>());
    if (!signature || signature->size() != platform::Ed25519::signatureSize)
        return std::unexpected(UpdateFeedError::signatureMismatch);
    const auto& payloadText = payload->get_ref<const std::string&>();
    if (auto ok = platform::Ed25519::verify(publicKey, platform::bytesOf(payloadText), *signature); !ok)
        return std::unexpected(ok.error() == platform::CryptoError(platform::CryptoError::Code::invalidPublicKey) ? UpdateFeedError::invalidPublicKey
                                                                                     : UpdateFeedError::signatureMismatch);

    auto feed = nlohmann::json::parse(payloadText, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return std::unexpected(UpdateFeedError::malformedFeed);
    auto items = feed.find("items");
    if (items == feed.end() || !items->is_array()) return std::unexpected(UpdateFeedError::malformedFeed);
    UpdateFeed out;
    for (const auto& entry : *items) {
        if (!entry.is_object()) return std::unexpected(UpdateFeedError::malformedFeed);
        auto version = entry.find("version");
        auto url = entry.find("url");
        auto length = entry.find("length");
        auto archiveSignature = entry.find("signature");
        if (version == entry.end() || !version->is_string() || version->get_ref<const std::string&>().empty() ||
            url == entry.end() || !url->is_string() || length == entry.end() || !length->is_number_unsigned() ||
            archiveSignature == entry.end() || !archiveSignature->is_string())
            return std::unexpected(UpdateFeedError::malformedFeed);
        UpdateItem item;
        item.version = version->get<std::string>();
        if (auto title = entry.find("title"); title != entry.end() && title->is_string()) item.title = title->get<std::string>();
        item.archiveURL = url->get<std::string>();
        if (!isAbsoluteHTTPSAddress(item.archiveURL)) return std::unexpected(UpdateFeedError::invalidArchiveAddress);
        item.archiveLength = length->get<std::uint64_t>();
        auto sig = decodeBase64(archiveSignature->get_ref<const std::string&>());
        if (!sig || sig->size() != platform::Ed25519::signatureSize)
            return std::unexpected(UpdateFeedError::malformedFeed);
        item.archiveSignature = std::move(*sig);
        out.items.push_back(std::move(item));
    }
    return out;
}

std::optional<UpdateItem> UpdateFeed::newestItem(std::string_view currentVersion) const {
    const UpdateItem* best = nullptr;
    for (const auto& item : items)
        if (compareVersions(item.version, currentVersion) > 0 &&
            (!best || compareVersions(item.version, best->version) > 0))
            best = &item;
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace dravel
