#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace dravel::platform {

struct LoginItemError {
    std::string message;
    std::string description() const { return message; }
};

// Registering the application to open when the user logs in, and telling
// whether this launch was such a login launch.
class LoginItemRegistering {
public:
    virtual ~LoginItemRegistering() = default;
    virtual std::expected<void, LoginItemError> registerForLogin() = 0;
    virtual std::expected<void, LoginItemError> unregisterForLogin() = 0;
    virtual bool isRegistered() const = 0;
    virtual bool wasLaunchedAsLoginItem() const = 0;
};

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

// A scripted stand-in for tests.
class InMemoryLoginItem final : public LoginItemRegistering {
public:
    std::expected<void, LoginItemError> registerForLogin() override {
        ++registerCalls;
        if (failRegistration) return std::unexpected(LoginItemError{"registration refused"});
        registered = true;
        return {};
    }
    std::expected<void, LoginItemError> unregisterForLogin() override {
        registered = false;
        return {};
    }
    bool isRegistered() const override { return registered; }
    bool wasLaunchedAsLoginItem() const override { return launchedAsLoginItem; }

    bool registered = false;
    bool failRegistration = false;
    bool launchedAsLoginItem = false;
    int registerCalls = 0;
};

}  // namespace dravel::platform
