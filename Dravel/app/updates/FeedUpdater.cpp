#include "Dravel/app/updates/FeedUpdater.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/app/updates/FeedAddress.h"
#include "Platform/crypto/Crypto.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/http/RunLoopDelivery.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace dravel {

using platform::WallTime;

struct FeedUpdater::Flight {
    platform::CancellationToken token;
};

FeedUpdater::FeedUpdater(Dependencies dependencies) : deps_(dependencies) {}

FeedUpdater::~FeedUpdater() {
    lifetime_.invalidate();
    if (inFlight_) inFlight_->token.cancel();
}

void FeedUpdater::setAutomaticCheckInterval(std::chrono::seconds interval) {
    interval_ = interval;
    if (started_) scheduleAutomaticCheck();
}

std::expected<void, UpdateFeedError> FeedUpdater::start() {
    if (started_) return {};
    std::string feed = identity_text::trimmedWhitespaceAndNewlines(deps_.bundle.infoString(feedURLKey));
    std::string key = identity_text::trimmedWhitespaceAndNewlines(deps_.bundle.infoString(publicKeyKey));
    if (!isAbsoluteHTTPSAddress(feed)) return std::unexpected(UpdateFeedError::invalidFeedAddress);
    auto decoded = decodeBase64(key);
    if (!decoded || decoded->size() != platform::Ed25519::publicKeySize)
        return std::unexpected(UpdateFeedError::invalidPublicKey);
    feedURL_ = std::move(feed);
    publicKey_ = std::move(*decoded);
    started_ = true;
    scheduleAutomaticCheck();
    return {};
}

std::optional<WallTime> FeedUpdater::lastUpdateCheckDate() const {
    auto stored = deps_.defaults.object(lastCheckTimeKey);
    if (!stored || !stored->is_number()) return std::nullopt;
    double seconds = stored->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds)));
}

void FeedUpdater::checkForUpdatesInBackground() { check(false); }
void FeedUpdater::checkForUpdates() { check(true); }

void FeedUpdater::scheduleAutomaticCheck() {
    // The next automatic check falls one interval after the last one.
    auto now = deps_.runLoop.clock().wallNow();
    auto last = lastUpdateCheckDate().value_or(now);
    auto due = last + interval_;
    auto delay = due > now ? std::chrono::duration_cast<platform::Duration>(due - now) : platform::Duration::zero();
    automaticTimer_ = deps_.runLoop.postAfter(delay, lifetime_, [this] { checkForUpdatesInBackground(); });
}

void FeedUpdater::check(bool userInitiated) {
    if (!started_) return;
    if (inFlight_) return;  // one check at a time; the running one reports
    auto now = deps_.runLoop.clock().wallNow();
    deps_.defaults.set(lastCheckTimeKey, std::chrono::duration<double>(now.time_since_epoch()).count());
    scheduleAutomaticCheck();

    inFlight_ = std::make_shared<Flight>();
    platform::HTTPRequest request;
    request.url = feedURL_;
    request.redirectPolicy = platform::RedirectPolicy::sameOrigin;
    request.headers.set("Accept", "application/json");
    deps_.http.send(std::move(request), inFlight_->token,
                    platform::onRunLoop<std::expected<platform::HTTPResponse, platform::HTTPError>>(
                        deps_.runLoop, lifetime_.bind([this, userInitiated](auto response) {
                            finish(userInitiated, std::move(response));
                        })));
}

void FeedUpdater::finish(bool userInitiated, std::expected<platform::HTTPResponse, platform::HTTPError> response) {
    inFlight_.reset();
    UpdateCheckResult result;
    result.userInitiated = userInitiated;
    auto fail = [&](UpdateFeedError error) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.error = error;
    };
    if (!response) {
        deps_.logger.error(std::string("Update check failed: ") + response.error().description());
        fail(UpdateFeedError::network);
    } else if (!response->head.isSuccess()) {
        deps_.logger.error("Update check failed with HTTP status " + std::to_string(response->head.statusCode));
        fail(UpdateFeedError::badStatus);
    } else if (auto feed = UpdateFeed::parseVerified(response->body, publicKey_); !feed) {
        deps_.logger.error("Update feed refused: " + description(feed.error()));
        fail(feed.error());
    } else if (auto item = feed->newestItem(deps_.bundle.shortVersion)) {
        deps_.logger.info("Update available: " + item->version);
        result.kind = UpdateCheckResult::Kind::updateAvailable;
        result.item = std::move(item);
    } else {
        deps_.logger.info("No update available");
        result.kind = UpdateCheckResult::Kind::upToDate;
    }
    lastResult_.set(std::move(result));
}

namespace {

std::expected<std::vector<std::uint8_t>, UpdateFeedError> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(UpdateFeedError::downloadFailed);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(UpdateFeedError::downloadFailed);
    return bytes;
}

}  // namespace

void FeedUpdater::downloadVerifiedArchive(
    const UpdateItem& item, const std::filesystem::path& destination,
    std::function<void(std::expected<std::filesystem::path, UpdateFeedError>)> completion) {
    if (!started_ || publicKey_.size() != platform::Ed25519::publicKeySize) {
        completion(std::unexpected(UpdateFeedError::invalidPublicKey));
        return;
    }
    if (!isAbsoluteHTTPSAddress(item.archiveURL)) {
        completion(std::unexpected(UpdateFeedError::invalidArchiveAddress));
        return;
    }
    std::error_code ec;
    std::filesystem::remove(destination, ec);  // never continue a file of unknown origin
    platform::HTTPDownloadRequest request;
    request.request.url = item.archiveURL;
    request.request.redirectPolicy = platform::RedirectPolicy::sameOrigin;
    request.destination = destination;
    request.resume = false;
    auto key = publicKey_;
    deps_.http.download(
        std::move(request), platform::CancellationToken(), nullptr,
        platform::onRunLoop<std::expected<platform::HTTPDownloadResult, platform::HTTPError>>(
            deps_.runLoop, [item, destination, key, completion = std::move(completion)](auto result) {
                auto refuse = [&](UpdateFeedError error) {
                    std::error_code removeError;
                    std::filesystem::remove(destination, removeError);
                    completion(std::unexpected(error));
                };
                if (!result) return refuse(UpdateFeedError::downloadFailed);
                auto bytes = readFile(destination);
                if (!bytes) return refuse(bytes.error());
                if (bytes->size() != item.archiveLength) return refuse(UpdateFeedError::archiveLengthMismatch);
                if (!platform::Ed25519::verify(key, *bytes, item.archiveSignature))
                    return refuse(UpdateFeedError::archiveSignatureMismatch);
                completion(destination);
            }));
}

}  // namespace dravel
