#pragma once

// The sealed typing-history file: the AES-256-GCM combined box (12-byte
// nonce, ciphertext, 16-byte tag) of the JSON archive, mode 0600, under a key
// held by the key store. A plain value: it caches neither file nor key, and
// copies may be used on any thread. File and keychain calls block.

#include "Dravel/history/TypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryRecord.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/keychain/Keychain.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

namespace dravel {

class TypingHistoryVault {
public:
    using VaultError = TypingHistoryVaultError;
    static constexpr std::string_view kFileName = "TypingHistory.sealed";
    // Far above the most records the store keeps at their longest; a larger
    // file is not read at all.
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t{1} << 30;

    TypingHistoryVault(std::filesystem::path fileURL, std::shared_ptr<const TypingHistoryKeyStore> keyStore);

    // <application support>/<bundle name>/TypingHistory.sealed ("Dravel" for
    // an empty name) with the keychain key store of the bundle's identifier.
    // Touches neither the file nor the keychain.
    static TypingHistoryVault forBundle(const platform::BundleInfo& bundle,
                                        const std::filesystem::path& applicationSupport, platform::Keychain& keychain);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    const TypingHistoryKeyStore& keyStore() const { return *keyStore_; }

    // The stored records; empty when there is no file. The key store is asked
    // even then, so an unreachable keyring fails here, before anything is
    // recorded. Anything but a regular file at the path (a link, a FIFO, a
    // device) or a file above kMaximumFileBytes fails without being read.
    std::expected<std::vector<TypingHistoryRecord>, VaultError> load() const;
    // Replaces the file with the records, creating the key and the folder on
    // first use. The file is owner-only from its creation and replaced
    // atomically: after a failure the previous file is intact.
    std::expected<void, VaultError> save(const std::vector<TypingHistoryRecord>& records) const;
    // Removes the file, then the key. A keychain failure therefore means the
    // file is already gone; a file-system failure leaves file and key.
    std::expected<void, VaultError> deleteAll() const;

private:
    void removeAbandonedTemporaryFiles() const;

    std::filesystem::path fileURL_;
    std::shared_ptr<const TypingHistoryKeyStore> keyStore_;
};

}  // namespace dravel
