#include "Dravel/history/TypingHistoryArchive.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Dravel/history/TypingHistoryWriter.h"

#include "HistoryTestSupport.h"
#include "Platform/foundation/Folders.h"
#include "Platform/linux/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dravel {
namespace {

using testing::HistoryFixture;
using Kind = TypingHistoryVaultError::Kind;

using testing::fileBytes;

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

unsigned fileMode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

const std::vector<TypingHistoryRecord>& sampleRecords() {
    static const std::vector<TypingHistoryRecord> records{
        testing::makeRecord("The quarterly report is attached for review."),
        testing::makeRecord("Second entry with a domain", "org.sample.browser", 6, 3, "docs.sample.test")};
    return records;
}

TEST(TypingHistoryVaultTest, WithoutFileAndKeyLoadIsEmptyAndCreatesNothing) {
    HistoryFixture f;
    auto loaded = f.vault().load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
    EXPECT_EQ(f.keychain.itemCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath().parent_path()));
}

TEST(TypingHistoryVaultTest, FirstSaveMakesAnOwnerOnlySealedFileAndALabelledDeviceOnlyKey) {
    HistoryFixture f;
    const mode_t previous = ::umask(0);  // the file must not rely on the umask
    auto saved = f.vault().save(sampleRecords());
    ::umask(previous);
    ASSERT_TRUE(saved) << saved.error().description();
    EXPECT_EQ(fileMode(f.vaultPath()), 0600u);
    EXPECT_EQ(fileMode(f.vaultPath().parent_path()), 0700u);
    EXPECT_EQ(std::filesystem::file_size(f.vaultPath()), TypingHistoryArchive::encode(sampleRecords()).size() + 28);
    auto attributes = f.keychain.attributes(HistoryFixture::kService, "archive-key");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->label, "Dravel typing history key");
    EXPECT_EQ(attributes->accessibility, platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly);
    auto key = f.keychain.copy(HistoryFixture::kService, "archive-key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(fileBytes(f.vaultPath()).find("quarterly"), std::string::npos) << "no plaintext on disk";
    auto loaded = f.vault().load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sampleRecords());
}

// Every file the vault creates, the temporary one included, is owner-only
// from the moment it appears, whatever the umask: a watcher stats each file
// as soon as the folder reports it.
TEST(TypingHistoryVaultTest, NoFileOfTheVaultIsReadableByOthersEvenForAnInstant) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    const auto folder = f.vaultPath().parent_path();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    std::atomic<bool> done{false};
    std::vector<unsigned> modes;
    std::thread watcher([&] {
        alignas(inotify_event) char buffer[4096];
        while (!done) {
            pollfd descriptor{watch, POLLIN, 0};
            if (::poll(&descriptor, 1, 20) <= 0) continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                struct stat st {};
                if (event->len > 0 && ::stat((folder / event->name).c_str(), &st) == 0) modes.push_back(st.st_mode & 07777);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    const mode_t previous = ::umask(0);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(f.vault().save(sampleRecords()));
    ::umask(previous);
    done = true;
    watcher.join();
    ::close(watch);
    EXPECT_FALSE(modes.empty());
    for (unsigned mode : modes) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
}

TEST(TypingHistoryVaultTest, AReplacedReadableFileBecomesOwnerOnlyAndEachSaveHasANewNonce) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    const std::string first = fileBytes(f.vaultPath());
    ::chmod(f.vaultPath().c_str(), 0644);
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    EXPECT_EQ(fileMode(f.vaultPath()), 0600u);
    EXPECT_NE(fileBytes(f.vaultPath()), first);
    writeBytes(f.vaultPath(), first);
    EXPECT_EQ(*f.vault().load(), sampleRecords());
    EXPECT_EQ(f.keychain.itemCount(), 1u);
}

TEST(TypingHistoryVaultTest, DamagedFilesLoadAsCorruptAndTheKeyIsKept) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    const std::string good = fileBytes(f.vaultPath());
    auto sealedUnderOtherKey = [&] {
        auto key = platform::SymmetricKey::generate();
        auto box = platform::AESGCM::seal(platform::bytesOf(TypingHistoryArchive::encode(sampleRecords())), *key);
        return std::string(box->begin(), box->end());
    };
    auto sealedNonArchive = [&] {
        auto key = platform::SymmetricKey::fromBytes(platform::bytesOf(*f.keychain.copy(HistoryFixture::kService, "archive-key")));
        auto box = platform::AESGCM::seal(platform::bytesOf("{\"not\":\"an archive\"}"), *key);
        return std::string(box->begin(), box->end());
    };
    std::vector<std::pair<std::string, std::string>> damaged{
        {"cut to 27 bytes", good.substr(0, 27)},
        {"truncated", good.substr(0, good.size() - 1)},
        {"extended", good + "x"},
        {"empty", ""},
        {"another key", sealedUnderOtherKey()},
        {"not our format", "{\"version\":1,\"records\":[]}"},
        {"sealed text that is no archive", sealedNonArchive()},
    };
    for (std::size_t at : {std::size_t{0}, std::size_t{12}, good.size() / 2, good.size() - 1}) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        damaged.emplace_back("flipped byte at " + std::to_string(at), flipped);
    }
    for (const auto& [name, bytes] : damaged) {
        writeBytes(f.vaultPath(), bytes);
        auto loaded = f.vault().load();
        ASSERT_FALSE(loaded) << name;
        EXPECT_EQ(loaded.error(), TypingHistoryVaultError::corruptArchive()) << name;
    }
    EXPECT_EQ(f.keychain.itemCount(), 1u);
}

TEST(TypingHistoryVaultTest, OnlyARegularFileOfBoundedSizeIsEverRead) {
    // A FIFO at the vault's path used to block the load, and with it the
    // background thread that quitting waits for.
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        platform::FileError::Kind kind;
    };
    const std::vector<Case> cases{
        {"fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         platform::FileError::Kind::notARegularFile},
        {"link to /dev/zero", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         platform::FileError::Kind::notARegularFile},
        {"link to a sealed file",
         [](const auto& path) {
             std::filesystem::rename(path.string() + ".saved", path.string() + ".elsewhere");
             std::filesystem::create_symlink(path.string() + ".elsewhere", path);
         },
         platform::FileError::Kind::notARegularFile},
        {"larger than any history",
         [](const auto& path) {
             writeBytes(path, "x");
             std::filesystem::resize_file(path, TypingHistoryVault::kMaximumFileBytes + 1);
         },
         platform::FileError::Kind::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFixture f;
        ASSERT_TRUE(f.vault().save(sampleRecords()));
        std::filesystem::rename(f.vaultPath(), f.vaultPath().string() + ".saved");
        c.make(f.vaultPath());
        // Run away from the test's thread, so that a blocked read fails the
        // test instead of hanging it; a writer that comes and goes sets it free.
        std::promise<std::expected<std::vector<TypingHistoryRecord>, TypingHistoryVaultError>> promise;
        auto loaded = promise.get_future();
        std::thread loader([&] { promise.set_value(f.vault().load()); });
        if (loaded.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the load blocked";
            const int writer = ::open(f.vaultPath().c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        loader.join();
        auto result = loaded.get();
        ASSERT_FALSE(result.has_value());
        ASSERT_EQ(result.error().kind, Kind::fileSystem);
        EXPECT_EQ(result.error().fileError->kind, c.kind);
    }
}

TEST(TypingHistoryVaultTest, KeyProblemsAreKeychainErrorsAndAMissingKeyMakesTheFileCorrupt) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    ASSERT_TRUE(f.keychain.deleteItem(HistoryFixture::kService, "archive-key"));
    EXPECT_EQ(f.vault().load().error(), TypingHistoryVaultError::corruptArchive());
    EXPECT_EQ(f.keychain.itemCount(), 0u) << "loading creates no key";

    ASSERT_TRUE(f.keychain.add(HistoryFixture::kService, "archive-key", "short"));
    EXPECT_EQ(f.vault().load().error(), TypingHistoryVaultError::keychain(0));
    EXPECT_EQ(f.vault().save(sampleRecords()).error(), TypingHistoryVaultError::keychain(0));
    EXPECT_EQ(*f.keychain.copy(HistoryFixture::kService, "archive-key"), "short") << "the item is not replaced";

    f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(f.vault().load().error(), TypingHistoryVaultError::keychain(-25308));
    EXPECT_EQ(f.vault().deleteAll().error().kind, Kind::keychain);
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath())) << "the file goes before the key";
}

TEST(TypingHistoryVaultTest, DeleteAllReturnsToNoFileAndNoKeyAndTheNextSaveMakesANewKey) {
    HistoryFixture f;
    EXPECT_TRUE(f.vault().deleteAll());
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    const std::string firstKey = *f.keychain.copy(HistoryFixture::kService, "archive-key");
    ASSERT_TRUE(f.vault().deleteAll());
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    EXPECT_EQ(f.keychain.itemCount(), 0u);
    EXPECT_TRUE(f.vault().load()->empty());
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    EXPECT_NE(*f.keychain.copy(HistoryFixture::kService, "archive-key"), firstKey);
}

TEST(TypingHistoryVaultTest, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save(sampleRecords()));
    const std::string before = fileBytes(f.vaultPath());
    // A folder where the file should go: the rename fails after the write.
    TypingHistoryVault blocked(f.folder.path() / "Blocked",
                               std::make_shared<KeychainTypingHistoryKeyStore>(f.keychain, std::string(HistoryFixture::kService)));
    std::filesystem::create_directories(f.folder.path() / "Blocked" / "inside");
    auto failed = blocked.save(sampleRecords());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::fileSystem);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.folder.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "only Dravel and Blocked";
    EXPECT_EQ(fileBytes(f.vaultPath()), before);
}

TEST(TypingHistoryVaultTest, ForBundleNamesTheFileAndTheKeychainService) {
    platform::InMemoryKeychain keychain;
    platform::BundleInfo bundle;
    bundle.bundleIdentifier = "com.sample.app";
    bundle.name = "Sample";
    auto vault = TypingHistoryVault::forBundle(bundle, "/support", keychain);
    EXPECT_EQ(vault.fileURL(), std::filesystem::path("/support/Sample/TypingHistory.sealed"));
    EXPECT_EQ(dynamic_cast<const KeychainTypingHistoryKeyStore&>(vault.keyStore()).service(),
              "com.sample.app.typing-history");
    bundle.name.clear();
    bundle.bundleIdentifier.clear();
    auto fallback = TypingHistoryVault::forBundle(bundle, "/support", keychain);
    EXPECT_EQ(fallback.fileURL(), std::filesystem::path("/support/Dravel/TypingHistory.sealed"));
    EXPECT_EQ(dynamic_cast<const KeychainTypingHistoryKeyStore&>(fallback.keyStore()).service(),
              "com.orvane.glimbo.typing-history");
}

TEST(TypingHistoryVaultTest, TheRealKeyringHoldsTheKeyAndNothingOfItReachesTheDisk) {
    platform::SecretServiceKeychain keychain;
    auto probe = keychain.copy("com.dravel.tests.probe", "probe");
    if (!probe && probe.error().status() != platform::KeychainStatus::itemNotFound)
        GTEST_SKIP() << "no Secret Service here: " << probe.error().description();
    testing::TemporaryFolder folder;
    const std::string service = "com.dravel.tests." + platform::Uuid::random().uuidString() + ".typing-history";
    TypingHistoryVault vault(folder.path() / "TypingHistory.sealed",
                             std::make_shared<KeychainTypingHistoryKeyStore>(keychain, service));
    ASSERT_TRUE(vault.save(sampleRecords()));
    auto key = keychain.copy(service, "archive-key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(*vault.load(), sampleRecords());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(fileBytes(entry.path()).find(*key), std::string::npos) << entry.path();
    ASSERT_TRUE(vault.deleteAll());
    EXPECT_EQ(keychain.copy(service, "archive-key").error().status(), platform::KeychainStatus::itemNotFound);
}

TEST(TypingHistoryVaultTest, WithoutAKeyringEverythingFailsClosed) {
    platform::SecretServiceKeychain keychain(std::map<std::string, std::string, std::less<>>{{"HOME", "/nonexistent"}});
    testing::TemporaryFolder folder;
    TypingHistoryVault vault(folder.path() / "Dravel" / "TypingHistory.sealed",
                             std::make_shared<KeychainTypingHistoryKeyStore>(keychain, "com.dravel.app.typing-history"));
    auto loaded = vault.load();
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().isKeychainUnavailable());
    EXPECT_TRUE(vault.save(sampleRecords()).error().isKeychainUnavailable());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Dravel")) << "no file and no key on disk";
}

// ---- Writer ----

struct WriterFixture : HistoryFixture {
    TypingHistoryWriter writer{vault()};
    std::vector<TypingHistoryRecord> records(std::string text) { return {testing::makeRecord(std::move(text))}; }
    std::string storedText() {
        auto loaded = vault().load();
        return loaded && !loaded->empty() ? (*loaded)[0].text : std::string();
    }
};

TEST(TypingHistoryWriterTest, AnOlderOrRepeatedSequenceIsSkipped) {
    WriterFixture f;
    ASSERT_TRUE(f.writer.write(f.records("second snapshot"), 0, 2));
    ASSERT_TRUE(f.writer.write(f.records("first snapshot"), 0, 1));
    ASSERT_TRUE(f.writer.write(f.records("same sequence"), 0, 2));
    EXPECT_EQ(f.storedText(), "second snapshot");
    EXPECT_EQ(f.writer.lastWrittenSequence(), 2);
}

TEST(TypingHistoryWriterTest, ASnapshotFromBeforeADeletionNeverBringsTheHistoryBack) {
    WriterFixture f;
    ASSERT_TRUE(f.writer.write(f.records("before deletion"), 0, 1));
    ASSERT_TRUE(f.writer.deleteAll(1));
    ASSERT_TRUE(f.writer.write(f.records("stale snapshot"), 0, 5));
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    ASSERT_TRUE(f.writer.write(f.records("after deletion"), 1, 6));
    EXPECT_EQ(f.storedText(), "after deletion");
}

TEST(TypingHistoryWriterTest, AFailedDeletionStillRaisesTheGenerationAndAFailedSaveCanBeRetried) {
    WriterFixture f;
    f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(f.writer.deleteAll(3));
    EXPECT_EQ(f.writer.minimumGeneration(), 3);
    EXPECT_FALSE(f.writer.write(f.records("locked"), 3, 1));
    EXPECT_EQ(f.writer.lastWrittenSequence(), 0);
    f.keychain.forceStatus(platform::KeychainStatus::success);
    ASSERT_TRUE(f.writer.write(f.records("unlocked"), 3, 1));
    EXPECT_EQ(f.storedText(), "unlocked");
}

}  // namespace
}  // namespace dravel
