#pragma once

// Where the typing history's archive key is kept, and the vault's failures.

#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Folders.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace dravel {

// A failure of the vault or its key store. File-system failures carry the
// platform's error as it was reported.
struct TypingHistoryVaultError {
    enum class Kind {
        keychain,        // a keychain call failed or returned an unusable item
        corruptArchive,  // the file exists but cannot be turned back into records
        fileSystem,      // the folder or file could not be made, written or removed
    };
    Kind kind = Kind::corruptArchive;
    std::int32_t keychainStatus = 0;
    std::optional<platform::FileError> fileError;

    static TypingHistoryVaultError keychain(std::int32_t status) { return {Kind::keychain, status, std::nullopt}; }
    static TypingHistoryVaultError corruptArchive() { return {Kind::corruptArchive, 0, std::nullopt}; }
    static TypingHistoryVaultError fileSystem(platform::FileError error) {
        return {Kind::fileSystem, 0, std::move(error)};
    }

    // True for the keychain status of a missing keyring (no Secret Service).
    bool isKeychainUnavailable() const;
    std::string description() const;

    friend bool operator==(const TypingHistoryVaultError& a, const TypingHistoryVaultError& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::keychain) return a.keychainStatus == b.keychainStatus;
        if (a.kind == Kind::fileSystem)
            return a.fileError && b.fileError && a.fileError->kind == b.fileError->kind &&
                   a.fileError->errorNumber == b.fileError->errorNumber;
        return true;
    }
};

class TypingHistoryKeyStore {
public:
    virtual ~TypingHistoryKeyStore() = default;
    // The stored 256-bit key, or none when no key is stored.
    virtual std::expected<std::optional<platform::SymmetricKey>, TypingHistoryVaultError> loadKey() const = 0;
    // Generates a key, stores it and returns it.
    virtual std::expected<platform::SymmetricKey, TypingHistoryVaultError> createKey() const = 0;
    // Removes the stored key; a key already gone is no failure.
    virtual std::expected<void, TypingHistoryVaultError> deleteKey() const = 0;
};

}  // namespace dravel
