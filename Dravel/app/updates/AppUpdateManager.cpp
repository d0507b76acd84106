#include "Dravel/app/updates/AppUpdateManager.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/app/updates/FeedAddress.h"

namespace dravel {

AppUpdateManager::AppUpdateManager(FeedUpdater::Dependencies updaterDependencies, const platform::Logger& logger)
    : bundle_(updaterDependencies.bundle),
      logger_(logger),
      updaterController_(updaterDependencies),
      clock_(updaterDependencies.runLoop.clock()) {}

void AppUpdateManager::log(const std::string& message) const { logger_.info(message); }

std::optional<std::string> AppUpdateManager::infoPlistString(std::string_view key) const {
    auto value = bundle_.infoValue(key);
    if (!value) return std::nullopt;
    std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> AppUpdateManager::validateConfiguration(const std::optional<std::string>& feedURL,
                                                                   const std::optional<std::string>& publicKey) {
    // Only an absolute https address is a feed address: anything else would
    // fetch releases over a channel that others can read or change.
    if (!feedURL || !isAbsoluteHTTPSAddress(*feedURL))
        return "Missing or invalid " + std::string(FeedUpdater::feedURLKey) + ".";
    if (!publicKey || *publicKey == FeedUpdater::placeholderPublicKey)
        return std::string(FeedUpdater::publicKeyKey) + " is missing or still using the placeholder value.";
    return std::nullopt;
}

void AppUpdateManager::start() {
    if (isStarted_) return;
    if (auto message = validateConfiguration(infoPlistString(FeedUpdater::feedURLKey),
                                             infoPlistString(FeedUpdater::publicKeyKey))) {
        log(*message);
        log(std::string(FeedUpdater::frameworkName) + " not started because updater configuration is incomplete.");
        return;
    }
    FeedUpdater& updater = updaterController_.updater();
    updater.setAutomaticCheckInterval(automaticCheckInterval);
    if (auto started = updaterController_.startUpdater(); !started) {
        // The framework's own checks (a key that is not an Ed25519 key) refuse
        // to start; the manager then stays unstarted as for any bad
        // configuration.
        log(description(started.error()));
        log(std::string(FeedUpdater::frameworkName) + " not started because updater configuration is incomplete.");
        return;
    }
    isStarted_ = true;
    log(std::string(FeedUpdater::frameworkName) + " updater started.");
    auto last = updater.lastUpdateCheckDate();
    if (!last || clock_.wallNow() - *last >= launchCheckAge) updater.checkForUpdatesInBackground();
}

void AppUpdateManager::requestUpdateCheck() {
    if (!isStarted_) {
        log("Ignoring manual update check because the updater has not started.");
        return;
    }
    updaterController_.checkForUpdates();
}

}  // namespace dravel
