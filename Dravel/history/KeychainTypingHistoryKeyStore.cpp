#include "Dravel/history/KeychainTypingHistoryKeyStore.h"

#include <utility>

namespace dravel {

bool TypingHistoryVaultError::isKeychainUnavailable() const {
    return kind == Kind::keychain && keychainStatus == platform::rawValue(platform::KeychainStatus::notAvailable);
}

std::string TypingHistoryVaultError::description() const {
    switch (kind) {
        case Kind::keychain: {
            auto message = platform::keychainStatusMessage(keychainStatus);
            return "Keychain error: " + (message ? *message : std::string("unknown status")) + " (" +
                   std::to_string(keychainStatus) + ")";
        }
        case Kind::corruptArchive:
            return "The typing history archive is damaged or was sealed with another key.";
        case Kind::fileSystem:
            return fileError ? fileError->description() : std::string("File system error");
    }
    return {};
}

KeychainTypingHistoryKeyStore::KeychainTypingHistoryKeyStore(platform::Keychain& keychain, std::string service)
    : keychain_(&keychain), service_(std::move(service)) {}

std::string KeychainTypingHistoryKeyStore::serviceFor(std::string_view bundleIdentifier) {
    return std::string(bundleIdentifier.empty() ? kFallbackBundleIdentifier : bundleIdentifier) +
           std::string(kServiceSuffix);
}

std::expected<std::optional<platform::SymmetricKey>, TypingHistoryVaultError>
KeychainTypingHistoryKeyStore::loadKey() const {
    auto data = keychain_->copy(service_, kAccount);
    if (!data) {
        if (data.error().status() == platform::KeychainStatus::itemNotFound) return std::nullopt;
        return std::unexpected(TypingHistoryVaultError::keychain(data.error().rawStatus()));
    }
    auto key = platform::SymmetricKey::fromBytes(platform::bytesOf(*data));
    platform::wipe(*data);
    // An item that is not exactly 32 bytes is unusable; it is not replaced.
    if (!key) return std::unexpected(TypingHistoryVaultError::keychain(0));
    return std::optional<platform::SymmetricKey>(*key);
}

std::expected<platform::SymmetricKey, TypingHistoryVaultError> KeychainTypingHistoryKeyStore::createKey() const {
    auto key = platform::SymmetricKey::generate();
    if (!key) {
        return std::unexpected(
            TypingHistoryVaultError::keychain(platform::rawValue(platform::KeychainStatus::internalFailure)));
    }
    const auto bytes = key->bytes();
    std::string data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto added = keychain_->addWithAttributes(
        service_, kAccount, data,
        platform::KeychainItemAttributes{std::string(kLabel),
                                         platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly});
    platform::wipe(data);
    if (!added) return std::unexpected(TypingHistoryVaultError::keychain(added.error().rawStatus()));
    return *key;
}

std::expected<void, TypingHistoryVaultError> KeychainTypingHistoryKeyStore::deleteKey() const {
    auto deleted = keychain_->deleteItem(service_, kAccount);
    if (!deleted && deleted.error().status() != platform::KeychainStatus::itemNotFound)
        return std::unexpected(TypingHistoryVaultError::keychain(deleted.error().rawStatus()));
    return {};
}

}  // namespace dravel
