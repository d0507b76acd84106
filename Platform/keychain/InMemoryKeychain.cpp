#include "Platform/keychain/InMemoryKeychain.h"

namespace dravel::platform {

InMemoryKeychain::~InMemoryKeychain() {
    for (auto& [key, data] : items_) wipe(data);
}

std::expected<void, KeychainError> InMemoryKeychain::check(std::string_view service, std::string_view account) const {
    if (forced_ != KeychainStatus::success) return std::unexpected(forced_);
    if (service.empty() || account.empty()) return std::unexpected(KeychainStatus::parameter);
    return {};
}

std::expected<void, KeychainError> InMemoryKeychain::add(std::string_view service, std::string_view account,
                                                         std::string_view data) {
    std::lock_guard lock(mutex_);
    if (auto ok = check(service, account); !ok) return ok;
    auto [it, inserted] = items_.try_emplace({std::string(service), std::string(account)}, data);
    if (!inserted) return std::unexpected(KeychainStatus::duplicateItem);
    return {};
}

std::expected<void, KeychainError> InMemoryKeychain::addWithAttributes(std::string_view service,
                                                                       std::string_view account, std::string_view data,
                                                                       const KeychainItemAttributes& attributes) {
    auto added = add(service, account, data);
    if (!added) return added;
    std::lock_guard lock(mutex_);
    attributes_[{std::string(service), std::string(account)}] = attributes;
    return {};
}

std::optional<KeychainItemAttributes> InMemoryKeychain::attributes(std::string_view service,
                                                                   std::string_view account) const {
    std::lock_guard lock(mutex_);
    const std::pair<std::string, std::string> key{std::string(service), std::string(account)};
    if (!items_.contains(key)) return std::nullopt;
    auto it = attributes_.find(key);
    return it == attributes_.end() ? KeychainItemAttributes{} : it->second;
}

std::expected<std::string, KeychainError> InMemoryKeychain::copy(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto ok = check(service, account); !ok) return std::unexpected(ok.error());
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return std::unexpected(KeychainStatus::itemNotFound);
    return it->second;
}

std::expected<void, KeychainError> InMemoryKeychain::update(std::string_view service, std::string_view account,
                                                            std::string_view data) {
    std::lock_guard lock(mutex_);
    if (auto ok = check(service, account); !ok) return ok;
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return std::unexpected(KeychainStatus::itemNotFound);
    wipe(it->second);
    it->second.assign(data);
    return {};
}

std::expected<void, KeychainError> InMemoryKeychain::deleteItem(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (auto ok = check(service, account); !ok) return ok;
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return std::unexpected(KeychainStatus::itemNotFound);
    wipe(it->second);
    attributes_.erase(it->first);
    items_.erase(it);
    return {};
}

void InMemoryKeychain::forceStatus(KeychainStatus status) {
    std::lock_guard lock(mutex_);
    forced_ = status;
}

std::size_t InMemoryKeychain::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace dravel::platform
