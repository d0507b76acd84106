#pragma once

// Generic-password items, found by service and account. Implementations keep
// no secret in the clear on disk: `SecretServiceKeychain` stores through the
// desktop's Secret Service, `InMemoryKeychain` (tests) only in memory.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

// The outcome of a keychain call, with the platform's numeric status codes.
enum class KeychainStatus : std::int32_t {
    success = 0,
    itemNotFound = -25300,
    duplicateItem = -25299,
    interactionNotAllowed = -25308,  // the keyring is locked and may not ask to be unlocked
    notAvailable = -25291,           // no keychain answers (no Secret Service on the session bus)
    decode = -26275,                 // the stored data is not what was asked for (not valid text)
    parameter = -50,                 // an empty service or account
    internalFailure = -26276,
};

std::int32_t rawValue(KeychainStatus status);
// The system's message for a status; absent for a status it does not know.
std::optional<std::string> keychainStatusMessage(std::int32_t status);

class KeychainError {
public:
    KeychainError(KeychainStatus status) : status_(status) {}  // NOLINT: implicit from its status
    KeychainStatus status() const { return status_; }
    std::int32_t rawStatus() const { return rawValue(status_); }
    // "Keychain error: <message> (<status>)"
    std::string description() const;
    friend bool operator==(const KeychainError&, const KeychainError&) = default;

private:
    KeychainStatus status_;
};

// When an item may be read, and whether it may leave this machine.
enum class KeychainAccessibility {
    whenUnlocked,
    // Usable once the user has unlocked the session after start-up; never
    // carried to another machine by backups or synchronisation.
    afterFirstUnlockThisDeviceOnly,
};

// Attributes given to a new item besides its service, account and data.
struct KeychainItemAttributes {
    std::string label;
    KeychainAccessibility accessibility = KeychainAccessibility::whenUnlocked;
    friend bool operator==(const KeychainItemAttributes&, const KeychainItemAttributes&) = default;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds a new item; duplicateItem when one exists for service and account.
    virtual std::expected<void, KeychainError> add(std::string_view service, std::string_view account,
                                                   std::string_view data) = 0;
    // Adds a new item with a label and an accessibility class; as `add`
    // otherwise.
    virtual std::expected<void, KeychainError> addWithAttributes(std::string_view service, std::string_view account,
                                                                 std::string_view data,
                                                                 const KeychainItemAttributes& attributes) = 0;
    // The item's data, byte for byte; itemNotFound when there is none.
    virtual std::expected<std::string, KeychainError> copy(std::string_view service, std::string_view account) = 0;
    // Replaces an existing item's data; itemNotFound when there is none.
    virtual std::expected<void, KeychainError> update(std::string_view service, std::string_view account,
                                                      std::string_view data) = 0;
    // Removes the item; itemNotFound when there is none.
    virtual std::expected<void, KeychainError> deleteItem(std::string_view service, std::string_view account) = 0;

    // The item's data as UTF-8 text; decode when the data is not valid UTF-8.
    std::expected<std::string, KeychainError> copyText(std::string_view service, std::string_view account);
};

// True when the text is well-formed UTF-8.
bool isValidUTF8(std::string_view data);
// Overwrites a string's bytes before it is released.
void wipe(std::string& secret);

}  // namespace dravel::platform
