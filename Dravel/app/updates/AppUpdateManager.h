#pragma once

#include "Dravel/app/updates/FeedUpdater.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/log/Logger.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// Starts the update framework once, when the information file holds a usable
// feed address and a real public key; sets the daily automatic check and
// asks for a background check at launch when the last one is a day old; and
// offers the user's manual check. Main thread only.
class AppUpdateManager {
public:
    static constexpr std::chrono::seconds automaticCheckInterval{86'400};
    static constexpr std::chrono::seconds launchCheckAge{86'400};

    // `logger` is the "com.dravel.updates" logger.
    AppUpdateManager(FeedUpdater::Dependencies updaterDependencies, const platform::Logger& logger);
    AppUpdateManager(const AppUpdateManager&) = delete;
    AppUpdateManager& operator=(const AppUpdateManager&) = delete;

    void start();
    void requestUpdateCheck();
    bool isStarted() const { return isStarted_; }
    FeedUpdaterController& updaterController() { return updaterController_; }

    // Absent when usable; otherwise the message that says what is wrong. The
    // feed address must be an absolute https address.
    static std::optional<std::string> validateConfiguration(const std::optional<std::string>& feedURL,
                                                            const std::optional<std::string>& publicKey);

private:
    void log(const std::string& message) const;
    std::optional<std::string> infoPlistString(std::string_view key) const;

    const platform::BundleInfo& bundle_;
    const platform::Logger& logger_;
    FeedUpdaterController updaterController_;
    platform::Clock& clock_;
    bool isStarted_ = false;
};

}  // namespace dravel
