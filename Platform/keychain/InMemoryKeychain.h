#pragma once

#include "Platform/keychain/Keychain.h"

#include <map>
#include <mutex>
#include <utility>

namespace dravel::platform {

// A keychain that keeps its items in memory only, for tests. A status can be
// forced to script failures (a locked or missing keychain).
class InMemoryKeychain final : public Keychain {
public:
    ~InMemoryKeychain() override;

    std::expected<void, KeychainError> add(std::string_view service, std::string_view account,
                                           std::string_view data) override;
    std::expected<void, KeychainError> addWithAttributes(std::string_view service, std::string_view account,
                                                         std::string_view data,
                                                         const KeychainItemAttributes& attributes) override;
    std::expected<std::string, KeychainError> copy(std::string_view service, std::string_view account) override;
    std::expected<void, KeychainError> update(std::string_view service, std::string_view account,
                                              std::string_view data) override;
    std::expected<void, KeychainError> deleteItem(std::string_view service, std::string_view account) override;

    // Every later call fails with this status until cleared with `success`.
    void forceStatus(KeychainStatus status);
    std::size_t itemCount() const;
    // The attributes an item was added with; none for a missing item.
    std::optional<KeychainItemAttributes> attributes(std::string_view service, std::string_view account) const;

private:
    std::expected<void, KeychainError> check(std::string_view service, std::string_view account) const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::map<std::pair<std::string, std::string>, KeychainItemAttributes> attributes_;
    KeychainStatus forced_ = KeychainStatus::success;
};

}  // namespace dravel::platform
