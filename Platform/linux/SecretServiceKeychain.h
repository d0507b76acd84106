#pragma once

#include "Platform/keychain/Keychain.h"

#include <map>
#include <string>

namespace dravel::platform {

// Generic-password items in the desktop's Secret Service (GNOME Keyring,
// KeePassXC, ...) through libsecret, in the default collection. The secret
// travels over the session bus to the service, which keeps it encrypted;
// nothing is written anywhere else. When no Secret Service answers (no session
// bus, no service, the call fails), every call fails with `notAvailable`:
// there is no plaintext fallback. A locked keyring that cannot be unlocked
// without a prompt gives `interactionNotAllowed`.
class SecretServiceKeychain final : public Keychain {
public:
    // `environment` decides whether a session bus can exist at all
    // (DBUS_SESSION_BUS_ADDRESS or XDG_RUNTIME_DIR/bus); by default the
    // process's own.
    SecretServiceKeychain();
    explicit SecretServiceKeychain(std::map<std::string, std::string, std::less<>> environment);

    std::expected<void, KeychainError> add(std::string_view service, std::string_view account,
                                           std::string_view data) override;
    std::expected<void, KeychainError> addWithAttributes(std::string_view service, std::string_view account,
                                                         std::string_view data,
                                                         const KeychainItemAttributes& attributes) override;
    std::expected<std::string, KeychainError> copy(std::string_view service, std::string_view account) override;
    std::expected<void, KeychainError> update(std::string_view service, std::string_view account,
                                              std::string_view data) override;
    std::expected<void, KeychainError> deleteItem(std::string_view service, std::string_view account) override;

    // True when a session bus can be reached; false means every call fails
    // with `notAvailable` without trying.
    bool hasSessionBus() const { return hasSessionBus_; }

private:
    std::expected<bool, KeychainError> exists(const std::string& service, const std::string& account);
    std::expected<void, KeychainError> store(const std::string& service, const std::string& account,
                                             std::string_view data, const std::string& label);

    bool hasSessionBus_;
};

}  // namespace dravel::platform
