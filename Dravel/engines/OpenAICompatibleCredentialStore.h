#pragma once

// The endpoint's API key, kept in one keychain item (generic password by
// service and account), or only in memory.

#include "Platform/keychain/Keychain.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace dravel {

// What failed (reading, saving or deleting the key) and why.
struct KeychainCredentialError {
    enum class Operation { read, write, remove };
    enum class Problem {
        keychain,    // the keychain answered with `status`
        notText,     // the stored key is not valid UTF-8 text
        invalidKey,  // the key holds a line break or another control character
    };
    Operation operation = Operation::read;
    Problem problem = Problem::keychain;
    std::int32_t status = 0;

    std::string description() const;
    friend bool operator==(const KeychainCredentialError&, const KeychainCredentialError&) = default;
};

class OpenAICompatibleCredentialStoring {
public:
    virtual ~OpenAICompatibleCredentialStoring() = default;
    // No keychain at all means no key: absent, with the reason kept in
    // `lastReadProblem()` for when a key turns out to be needed.
    virtual std::expected<std::optional<std::string>, KeychainCredentialError> loadAPIKey() = 0;
    // Why the last load found no keychain to read from; cleared by a load
    // that reached one.
    virtual std::optional<KeychainCredentialError> lastReadProblem() const { return std::nullopt; }
    // An absent or blank key deletes the stored one.
    virtual std::expected<void, KeychainCredentialError> saveAPIKey(const std::optional<std::string>& key) = 0;
    virtual std::expected<void, KeychainCredentialError> deleteAPIKey() = 0;
};

class KeychainOpenAICompatibleCredentialStore final : public OpenAICompatibleCredentialStoring {
public:
    static constexpr std::string_view kServiceSuffix = ".openai-compatible-endpoint";
    static constexpr std::string_view kAccount = "api-key";

    // `keychain` outlives the store.
    KeychainOpenAICompatibleCredentialStore(platform::Keychain& keychain, std::string service,
                                            std::string account = std::string(kAccount));

    std::expected<std::optional<std::string>, KeychainCredentialError> loadAPIKey() override;
    std::optional<KeychainCredentialError> lastReadProblem() const override { return lastReadProblem_; }
    std::expected<void, KeychainCredentialError> saveAPIKey(const std::optional<std::string>& key) override;
    std::expected<void, KeychainCredentialError> deleteAPIKey() override;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

private:
    platform::Keychain& keychain_;
    std::string service_;
    std::string account_;
    std::optional<KeychainCredentialError> lastReadProblem_;
};

class InMemoryOpenAICompatibleCredentialStore final : public OpenAICompatibleCredentialStoring {
public:
    explicit InMemoryOpenAICompatibleCredentialStore(std::optional<std::string> apiKey = std::nullopt)
        : apiKey_(std::move(apiKey)) {}
    ~InMemoryOpenAICompatibleCredentialStore() override;

    std::expected<std::optional<std::string>, KeychainCredentialError> loadAPIKey() override { return apiKey_; }
    std::expected<void, KeychainCredentialError> saveAPIKey(const std::optional<std::string>& key) override;
    std::expected<void, KeychainCredentialError> deleteAPIKey() override;

private:
    std::optional<std::string> apiKey_;
};

// True when the trimmed key holds a line break or another control character.
bool apiKeyHasControlCharacters(std::string_view trimmedKey);

}  // namespace dravel
