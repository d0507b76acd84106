#pragma once

#include "Dravel/app/updates/UpdateFeed.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/http/HTTPClient.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Kind { upToDate, updateAvailable, failed };
    Kind kind = Kind::upToDate;
    bool userInitiated = false;
    std::optional<UpdateItem> item;         // updateAvailable
    std::optional<UpdateFeedError> error;  // failed
};

// The update framework: reads the signed feed named in the information file
// over HTTPS, verifies it with the information file's Ed25519 public key, and
// offers the newest release above the running version. It never installs or
// runs anything: an offered archive is only downloaded into an owner-only
// file and kept when its length and Ed25519 signature check out.
class FeedUpdater {
public:
    static constexpr std::string_view frameworkName = "FeedUpdater";
    // The information-file keys the framework defines.
    static constexpr std::string_view feedURLKey = "FUFeedURL";
    static constexpr std::string_view publicKeyKey = "FUPublicEDKey";
    // What the information-file template carries before a real key is made.
    static constexpr std::string_view placeholderPublicKey = "INSERT_ED25519_PUBLIC_KEY";
    // Where the framework keeps the time of its last check (seconds since
    // 1970) in the user defaults.
    static constexpr std::string_view lastCheckTimeKey = "FULastCheckTime";

    struct Dependencies {
        const platform::BundleInfo& bundle;
        platform::HTTPClient& http;
        platform::RunLoop& runLoop;
        platform::UserDefaults& defaults;
        const platform::Logger& logger;
    };

    explicit FeedUpdater(Dependencies dependencies);
    ~FeedUpdater();
    FeedUpdater(const FeedUpdater&) = delete;
    FeedUpdater& operator=(const FeedUpdater&) = delete;

    void setAutomaticCheckInterval(std::chrono::seconds interval);
    std::chrono::seconds automaticCheckInterval() const { return interval_; }

    // Reads the feed address and key from the information file and starts
    // automatic checks. Refuses an address that is not absolute https and a
    // key that is not 32 base64-encoded bytes.
    std::expected<void, UpdateFeedError> start();
    bool isStarted() const { return started_; }

    std::optional<platform::WallTime> lastUpdateCheckDate() const;
    void checkForUpdatesInBackground();
    void checkForUpdates();  // user-initiated
    bool isChecking() const { return inFlight_ != nullptr; }

    // The latest outcome; every check publishes one.
    platform::Published<std::optional<UpdateCheckResult>>& lastResult() { return lastResult_; }

    // Downloads an offered archive to `destination` (owner-only) and keeps it
    // only when its length and signature check out; otherwise removes it.
    void downloadVerifiedArchive(const UpdateItem& item, const std::filesystem::path& destination,
                                 std::function<void(std::expected<std::filesystem::path, UpdateFeedError>)> completion);

private:
    struct Flight;
    void check(bool userInitiated);
    void finish(bool userInitiated, std::expected<platform::HTTPResponse, platform::HTTPError> response);
    void scheduleAutomaticCheck();

    Dependencies deps_;
    std::chrono::seconds interval_{86'400};
    bool started_ = false;
    std::string feedURL_;
    std::vector<std::uint8_t> publicKey_;
    std::shared_ptr<Flight> inFlight_;
    platform::TimerHandle automaticTimer_;
    platform::Published<std::optional<UpdateCheckResult>> lastResult_;
    platform::Lifetime lifetime_;
};

// The standard controller: owns the updater, created without starting it.
class FeedUpdaterController {
public:
    explicit FeedUpdaterController(FeedUpdater::Dependencies dependencies) : updater_(dependencies) {}
    FeedUpdater& updater() { return updater_; }
    std::expected<void, UpdateFeedError> startUpdater() { return updater_.start(); }
    void checkForUpdates() { updater_.checkForUpdates(); }

private:
    FeedUpdater updater_;
};

}  // namespace dravel
