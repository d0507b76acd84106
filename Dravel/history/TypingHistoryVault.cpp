#include "Dravel/history/TypingHistoryVault.h"

#include "Dravel/history/KeychainTypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryArchive.h"

#include <cerrno>
#include <unistd.h>

namespace dravel {

TypingHistoryVault::TypingHistoryVault(std::filesystem::path fileURL,
                                       std::shared_ptr<const TypingHistoryKeyStore> keyStore)
    : fileURL_(std::move(fileURL)), keyStore_(std::move(keyStore)) {}

TypingHistoryVault TypingHistoryVault::forBundle(const platform::BundleInfo& bundle,
                                                 const std::filesystem::path& applicationSupport,
                                                 platform::Keychain& keychain) {
    const std::string name = bundle.name.empty() ? std::string("Dravel") : bundle.name;
    return TypingHistoryVault(applicationSupport / name / kFileName,
                              std::make_shared<KeychainTypingHistoryKeyStore>(
                                  keychain, KeychainTypingHistoryKeyStore::serviceFor(bundle.bundleIdentifier)));
}

std::expected<std::vector<TypingHistoryRecord>, TypingHistoryVault::VaultError> TypingHistoryVault::load() const {
    auto contents = platform::readRegularFile(fileURL_, kMaximumFileBytes, platform::LinkPolicy::refuse);
    if (!contents) {
        if (contents.error().errorNumber != ENOENT) return std::unexpected(VaultError::fileSystem(contents.error()));
        auto key = keyStore_->loadKey();
        if (!key) return std::unexpected(key.error());
        return std::vector<TypingHistoryRecord>{};
    }
    auto key = keyStore_->loadKey();
    if (!key) return std::unexpected(key.error());
    if (!*key) return std::unexpected(VaultError::corruptArchive());
    auto plaintext = platform::AESGCM::open(platform::bytesOf(*contents), **key);
    if (!plaintext) return std::unexpected(VaultError::corruptArchive());
    auto archive = TypingHistoryArchive::decode(
        std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
    if (!archive) return std::unexpected(VaultError::corruptArchive());
    return std::move(archive->records);
}

std::expected<void, TypingHistoryVault::VaultError> TypingHistoryVault::save(
    const std::vector<TypingHistoryRecord>& records) const {
    auto stored = keyStore_->loadKey();
    if (!stored) return std::unexpected(stored.error());
    std::optional<platform::SymmetricKey> key = std::move(*stored);
    if (!key) {
        auto created = keyStore_->createKey();
        if (!created) return std::unexpected(created.error());
        key = std::move(*created);
    }
    const std::string json = TypingHistoryArchive::encode(records);
    auto sealed = platform::AESGCM::seal(platform::bytesOf(json), *key);
    if (!sealed) return std::unexpected(VaultError::corruptArchive());
    if (auto folder = platform::createOwnerOnlyDirectory(fileURL_.parent_path()); !folder)
        return std::unexpected(VaultError::fileSystem(folder.error()));
    removeAbandonedTemporaryFiles();
    auto written = platform::writeFileAtomicallyOwnerOnly(
        fileURL_, std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()));
    if (!written) return std::unexpected(VaultError::fileSystem(written.error()));
    return {};
}

void TypingHistoryVault::removeAbandonedTemporaryFiles() const {
    // A save cut short (the process killed mid-write) leaves its temporary
    // file, ".<name>.<random>.tmp", beside the vault; saves are serialised by
    // the writer, so any such file now is abandoned.
    std::string prefix(1, '.');
    prefix += fileURL_.filename().string();
    prefix += '.';
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fileURL_.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".tmp")) std::filesystem::remove(entry.path(), error);
    }
}

std::expected<void, TypingHistoryVault::VaultError> TypingHistoryVault::deleteAll() const {
    if (::unlink(fileURL_.c_str()) != 0 && errno != ENOENT) {
        platform::FileError error;
        error.kind = platform::FileError::Kind::write;
        error.path = fileURL_;
        error.errorNumber = errno;
        return std::unexpected(VaultError::fileSystem(std::move(error)));
    }
    return keyStore_->deleteKey();
}

}  // namespace dravel
