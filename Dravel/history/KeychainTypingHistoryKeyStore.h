#pragma once

// The archive key as a generic-password keychain item: service <bundle
// identifier>.typing-history, account "archive-key", the 32 raw key bytes,
// labelled "Dravel typing history key", usable after first unlock on this
// machine only. The key is made at run time by the secure random generator.
// Without a keyring every call fails: the key is never kept anywhere else.

#include "Dravel/history/TypingHistoryKeyStore.h"
#include "Platform/keychain/Keychain.h"

#include <string>
#include <string_view>

namespace dravel {

class KeychainTypingHistoryKeyStore final : public TypingHistoryKeyStore {
public:
    static constexpr std::string_view kServiceSuffix = ".typing-history";
    static constexpr std::string_view kAccount = "archive-key";
    static constexpr std::string_view kLabel = "Dravel typing history key";
    static constexpr std::string_view kFallbackBundleIdentifier = "com.orvane.glimbo";

    // The keychain outlives the key store.
    KeychainTypingHistoryKeyStore(platform::Keychain& keychain, std::string service);
    // The service of a bundle identifier (the fallback when it is empty).
    static std::string serviceFor(std::string_view bundleIdentifier);

    const std::string& service() const { return service_; }

    std::expected<std::optional<platform::SymmetricKey>, TypingHistoryVaultError> loadKey() const override;
    std::expected<platform::SymmetricKey, TypingHistoryVaultError> createKey() const override;
    std::expected<void, TypingHistoryVaultError> deleteKey() const override;

private:
    platform::Keychain* keychain_;
    std::string service_;
};

}  // namespace dravel
