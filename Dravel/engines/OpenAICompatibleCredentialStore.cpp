#include "Dravel/engines/OpenAICompatibleCredentialStore.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;
using platform::KeychainStatus;

std::string KeychainCredentialError::description() const {
    std::string what;
    switch (operation) {
        case Operation::read: what = "The endpoint API key could not be read"; break;
        case Operation::write: what = "The endpoint API key could not be saved"; break;
        case Operation::remove: what = "The endpoint API key could not be deleted"; break;
    }
    switch (problem) {
        case Problem::notText: return what + ": the stored key is not valid text. Enter the key again.";
        case Problem::invalidKey: return what + ": it contains a line break or control character.";
        case Problem::keychain: break;
    }
    if (auto message = platform::keychainStatusMessage(status)) return what + ": " + *message;
    return what + " (Keychain status " + std::to_string(status) + ").";
}

bool apiKeyHasControlCharacters(std::string_view trimmedKey) {
    for (char32_t scalar : text::scalars(trimmedKey)) {
        if (scalar < 0x20 || scalar == 0x7F || text::contains(text::CharacterSet::controlCharacters, scalar) ||
            text::contains(text::CharacterSet::newlines, scalar))
            return true;
    }
    return false;
}

namespace {
KeychainCredentialError failure(KeychainCredentialError::Operation operation, const platform::KeychainError& error) {
    if (error.status() == KeychainStatus::decode)
        return {operation, KeychainCredentialError::Problem::notText, error.rawStatus()};
    return {operation, KeychainCredentialError::Problem::keychain, error.rawStatus()};
}
}  // namespace

KeychainOpenAICompatibleCredentialStore::KeychainOpenAICompatibleCredentialStore(platform::Keychain& keychain,
                                                                                 std::string service,
                                                                                 std::string account)
    : keychain_(keychain), service_(std::move(service)), account_(std::move(account)) {}

std::expected<std::optional<std::string>, KeychainCredentialError> KeychainOpenAICompatibleCredentialStore::loadAPIKey() {
    auto stored = keychain_.copyText(service_, account_);
    lastReadProblem_.reset();
    if (stored) return std::optional<std::string>(std::move(*stored));
    if (stored.error().status() == KeychainStatus::itemNotFound) return std::optional<std::string>();
    if (stored.error().status() == KeychainStatus::notAvailable) {
        // Without a keychain nothing can have been stored: no key.
        lastReadProblem_ = failure(KeychainCredentialError::Operation::read, stored.error());
        return std::optional<std::string>();
    }
    return std::unexpected(failure(KeychainCredentialError::Operation::read, stored.error()));
}

std::expected<void, KeychainCredentialError> KeychainOpenAICompatibleCredentialStore::saveAPIKey(
    const std::optional<std::string>& key) {
    std::string_view trimmed = key ? text::trimmingWhitespace(*key) : std::string_view();
    if (trimmed.empty()) {
        auto removed = deleteAPIKey();
        if (!removed) return std::unexpected(KeychainCredentialError{KeychainCredentialError::Operation::write,
                                                                     removed.error().problem, removed.error().status});
        return {};
    }
    if (apiKeyHasControlCharacters(trimmed))
        return std::unexpected(KeychainCredentialError{KeychainCredentialError::Operation::write,
                                                       KeychainCredentialError::Problem::invalidKey, 0});
    auto updated = keychain_.update(service_, account_, trimmed);
    if (updated) return {};
    if (updated.error().status() != KeychainStatus::itemNotFound)
        return std::unexpected(failure(KeychainCredentialError::Operation::write, updated.error()));
    auto added = keychain_.add(service_, account_, trimmed);
    if (!added) return std::unexpected(failure(KeychainCredentialError::Operation::write, added.error()));
    return {};
}

std::expected<void, KeychainCredentialError> KeychainOpenAICompatibleCredentialStore::deleteAPIKey() {
    auto removed = keychain_.deleteItem(service_, account_);
    if (removed || removed.error().status() == KeychainStatus::itemNotFound) return {};
    return std::unexpected(failure(KeychainCredentialError::Operation::remove, removed.error()));
}

InMemoryOpenAICompatibleCredentialStore::~InMemoryOpenAICompatibleCredentialStore() {
    if (apiKey_) platform::wipe(*apiKey_);
}

std::expected<void, KeychainCredentialError> InMemoryOpenAICompatibleCredentialStore::saveAPIKey(
    const std::optional<std::string>& key) {
    std::string_view trimmed = key ? text::trimmingWhitespace(*key) : std::string_view();
    if (trimmed.empty()) return deleteAPIKey();
    if (apiKeyHasControlCharacters(trimmed))
        return std::unexpected(KeychainCredentialError{KeychainCredentialError::Operation::write,
                                                       KeychainCredentialError::Problem::invalidKey, 0});
    if (apiKey_) platform::wipe(*apiKey_);
    apiKey_ = std::string(trimmed);
    return {};
}

std::expected<void, KeychainCredentialError> InMemoryOpenAICompatibleCredentialStore::deleteAPIKey() {
    if (apiKey_) platform::wipe(*apiKey_);
    apiKey_.reset();
    return {};
}

}  // namespace dravel
