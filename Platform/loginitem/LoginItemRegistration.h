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

// The simulated desktop's login item, which changes nothing outside the
// process; scriptable for tests.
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
