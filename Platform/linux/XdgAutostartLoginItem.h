#pragma once

#include "Platform/loginitem/LoginItemRegistration.h"

#include <filesystem>
#include <optional>
#include <string>

namespace dravel::platform {

// The freedesktop stand-in: an autostart entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The entry's command
// marks its launches through an environment variable, so a login launch can be
// told from one by the user.
class XdgAutostartLoginItem final : public LoginItemRegistering {
public:
    static constexpr const char* launchMarkerVariable = "DRAVEL_LAUNCHED_AS_LOGIN_ITEM";

    // `autostartFolder` absent means the user has no home: registering fails.
    XdgAutostartLoginItem(std::optional<std::filesystem::path> autostartFolder, std::filesystem::path executable,
                          std::string applicationName, bool launchedWithMarker);

    std::expected<void, LoginItemError> registerForLogin() override;
    std::expected<void, LoginItemError> unregisterForLogin() override;
    bool isRegistered() const override;
    bool wasLaunchedAsLoginItem() const override { return launchedWithMarker_; }

    std::optional<std::filesystem::path> entryPath() const;

private:
    std::optional<std::filesystem::path> folder_;
    std::filesystem::path executable_;
    std::string applicationName_;
    bool launchedWithMarker_;
};

}  // namespace dravel::platform
