#include "Dravel/history/TypingHistoryStore.h"

#include "HistoryTestSupport.h"
#include "Platform/linux/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::HistoryFixture;
using Status = TypingHistoryStore::Status;

const std::string kThirtyCharacters = "Meeting notes for the Q3 plan.";

std::vector<std::string> storedTexts(HistoryFixture& f) {
    std::vector<std::string> texts;
    auto loaded = f.vault().load();
    if (loaded)
        for (const auto& record : *loaded) texts.push_back(record.text);
    return texts;
}

using testing::fileBytes;

TEST(TypingHistoryStoreTest, WithoutLoadingItIsReadyAndEmptyWithHistoryOff) {
    HistoryFixture f;
    auto store = f.makeStore(false);
    EXPECT_EQ(store->status().get(), Status::ready());
    EXPECT_EQ(store->preferences().get(), TypingHistoryPreferences::defaults());
    EXPECT_TRUE(store->records().empty());
    EXPECT_FALSE(store->hasSearchStructures());
    EXPECT_FALSE(store->canDeleteAll());
    EXPECT_TRUE(store->canImport());
    EXPECT_FALSE(store->statusMessage());
}

TEST(TypingHistoryStoreTest, WithHistoryOffAndNoArchiveTheKeychainIsLeftAloneUntilHistoryIsTurnedOn) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "using");
        HistoryFixture f;
        // A keychain that refuses every call: asking it would log an error.
        f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
        auto store = f.makeStore();
        EXPECT_TRUE(f.log.messages().empty()) << ::testing::PrintToString(f.log.messages());
        EXPECT_EQ(store->status().get(), Status::ready());
        EXPECT_EQ(store->recordCount().get(), 0);

        // Turned on, the keychain is asked at once, and its refusal shows.
        if (recording) store->setRecording(true);
        else store->setUsingHistory(true);
        f.settle();
        EXPECT_EQ(store->status().get().kind, Status::Kind::unavailable);
        EXPECT_FALSE(f.log.messages().empty());
    }
}

TEST(TypingHistoryStoreTest, ChangesAreWrittenOnceTheyHaveRestedForTheWholeDelay) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " More"));
    f.clock.advance(3s);
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " More text"));
    f.clock.advance(4900ms);
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    f.clock.advance(100ms);
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{kThirtyCharacters + " More text"});
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST(TypingHistoryStoreTest, AFailedDelayedSaveIsWrittenByTheFinalFlush) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + "!"));
    f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    f.clock.advance(5s);
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    EXPECT_TRUE(store->hasUnsavedChanges());
    const auto messages = f.log.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("Typing history could not be saved: Keychain error: ") && m.ends_with("(-25308)");
    }));
    f.keychain.forceStatus(platform::KeychainStatus::success);
    store->flush();
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{kThirtyCharacters + "!"});
}

// Key look-ups that wait, while held, until the test lets them go, as a
// keyring does that waits on a prompt nobody can see.
class HeldKeyStore final : public TypingHistoryKeyStore {
public:
    explicit HeldKeyStore(std::shared_ptr<const TypingHistoryKeyStore> inner) : inner_(std::move(inner)) {}
    std::expected<std::optional<platform::SymmetricKey>, TypingHistoryVaultError> loadKey() const override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        --waiting_;
        return inner_->loadKey();
    }
    std::expected<platform::SymmetricKey, TypingHistoryVaultError> createKey() const override {
        return inner_->createKey();
    }
    std::expected<void, TypingHistoryVaultError> deleteKey() const override { return inner_->deleteKey(); }
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::shared_ptr<const TypingHistoryKeyStore> inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool held_ = false;
    mutable int waiting_ = 0;
};

TEST(TypingHistoryStoreTest, AKeyringThatGivesNoKeyIsSaidAndNeverHoldsTheQuit) {
    HistoryFixture f;
    auto keys = std::make_shared<HeldKeyStore>(
        std::make_shared<KeychainTypingHistoryKeyStore>(f.keychain, std::string(HistoryFixture::kService)));
    f.defaults.setBool(TypingHistoryStore::kUsingHistoryKey, true);
    f.defaults.setBool(TypingHistoryStore::kRecordingKey, true);
    TypingHistoryStore store(TypingHistoryVault(f.vaultPath(), keys), f.defaults, f.runLoop, f.inlineExecutor, true, 5s,
                             f.log.logger);
    f.runLoop.drain();
    // A locked keyring that cannot ask to be unlocked: the save fails, and
    // the section says so instead of recording into nothing.
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + "!"));
    f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    f.clock.advance(5s);
    const TypingHistoryStore::StatusMessage notSaved{std::string(TypingHistoryStore::kKeyringNotSavedMessage), true};
    EXPECT_EQ(store.statusMessage(), notSaved);
    EXPECT_EQ(store.status().get(), Status::ready());
    // Recording goes on, and once the keyring answers the message goes.
    f.keychain.forceStatus(platform::KeychainStatus::success);
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " again"));
    f.clock.advance(5s);
    EXPECT_EQ(store.statusMessage(), std::nullopt);
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{kThirtyCharacters + " again"});

    // Quitting while the keyring never answers: the flush gives up after
    // its limit, the write waiting on without it.
    keys->hold(true);
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " at the end"));
    store.flush();
    EXPECT_EQ(keys->waiting(), 1);
    EXPECT_TRUE(store.hasUnsavedChanges());
    const auto messages = f.log.messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.starts_with("Typing history could not be saved in time");
    }));
    // Let go, that write finishes, and the next flush writes after it.
    keys->hold(false);
    store.flush();
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{kThirtyCharacters + " at the end"});
}

TEST(TypingHistoryStoreTest, AnUnreadableVaultPausesTheHistoryAndIsNeverOverwritten) {
    HistoryFixture f;
    std::filesystem::create_directories(f.vaultPath().parent_path());
    std::ofstream(f.vaultPath()) << "not a sealed archive at all, but someone's file";
    const std::string before = fileBytes(f.vaultPath());
    auto store = f.makeRecordingStore();
    EXPECT_EQ(store->status().get(), Status::unavailable(std::string(TypingHistoryStore::kUnavailableMessage)));
    EXPECT_TRUE(f.log.handler->contains(
        "Typing history archive could not be loaded: The typing history archive is damaged or was sealed with another key."));
    EXPECT_EQ(store->statusMessage(), (TypingHistoryStore::StatusMessage{std::string(TypingHistoryStore::kUnavailableMessage), true}));
    EXPECT_FALSE(store->canImport());
    EXPECT_TRUE(store->canDeleteAll());

    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " again"));
    f.clock.advance(10s);
    store->flush();
    EXPECT_TRUE(store->records().empty());
    EXPECT_EQ(fileBytes(f.vaultPath()), before);

    store->deleteAll();
    EXPECT_EQ(store->status().get(), Status::ready());
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " again"));
    store->flush();
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{kThirtyCharacters + " again"});
}

TEST(TypingHistoryStoreTest, AVaultThatIsNoRegularFilePausesTheHistoryAndSaysWhy) {
    HistoryFixture f;
    std::filesystem::create_directories(f.vaultPath().parent_path());
    ASSERT_EQ(::mkfifo(f.vaultPath().c_str(), 0600), 0);
    auto store = f.makeRecordingStore();
    EXPECT_EQ(store->status().get(), Status::unavailable(std::string(TypingHistoryStore::kUnavailableMessage)));
    EXPECT_TRUE(f.log.handler->contains("Typing history archive could not be loaded: \"" + f.vaultPath().string() +
                                        "\" is not a regular file (a folder, link, pipe or device), so it was not "
                                        "read."));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->flush();
    struct stat st {};
    ASSERT_EQ(::lstat(f.vaultPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "nothing is written over it";
}

TEST(TypingHistoryStoreTest, AFolderOfAnotherUserThatAllMayWriteIsNeverSavedInto) {
    HistoryFixture f;
    const auto folder = f.vaultPath().parent_path();
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    } else {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " again"));
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    EXPECT_TRUE(f.log.handler->contains("Typing history could not be saved: The folder \"" + folder.string() +
                                        "\" belongs to another user and others can write to it, so nothing is kept "
                                        "there."));
    EXPECT_TRUE(store->hasUnsavedChanges());
}

TEST(TypingHistoryStoreTest, ALoadThatEndsAfterADeletionIsDroppedWhateverItsOutcome) {
    struct Case {
        std::string name;
        bool corrupt;
    };
    for (const Case& c : {Case{"readable archive", false}, Case{"unreadable archive", true}}) {
        HistoryFixture f;
        ASSERT_TRUE(f.vault().save({testing::makeRecord("An older entry of the history, long enough.")}));
        if (c.corrupt) std::ofstream(f.vaultPath(), std::ios::trunc) << "garbage";
        // The load's result is posted; the deletion comes first.
        TypingHistoryStore store(f.vault(), f.defaults, f.runLoop, f.inlineExecutor, true, 5s, f.log.logger);
        store.deleteAll();
        f.runLoop.drain();
        EXPECT_EQ(store.status().get(), Status::ready()) << c.name;
        EXPECT_TRUE(store.records().empty()) << c.name;
        EXPECT_EQ(store.recordCount().get(), 0) << c.name;
    }
}

TEST(TypingHistoryStoreTest, ADeletionWhoseKeyStaysDoesNotWriteTheDeletedRecordsBack) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " secret plans"));
    store->flush();
    ASSERT_EQ(storedTexts(f).size(), 1u);

    f.keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    store->deleteAll();
    EXPECT_TRUE(store->deletionError().get().has_value());
    EXPECT_TRUE(store->deletionError()->value().starts_with("Typing history couldn't be deleted: "));
    EXPECT_TRUE(store->canDeleteAll());
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    f.keychain.forceStatus(platform::KeychainStatus::success);

    store->flush();
    f.clock.advance(10s);
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    EXPECT_TRUE(store->records().empty());

    store->deleteAll();
    EXPECT_EQ(f.keychain.itemCount(), 0u);
    EXPECT_FALSE(store->deletionError().get().has_value());
}

TEST(TypingHistoryStoreTest, DeleteAllCancelsAWaitingSaveAndForgetsTheRecording) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " x"));
    store->deleteAll();
    f.clock.advance(10s);
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath()));
    EXPECT_FALSE(store->recorder().active());
    EXPECT_EQ(store->status().get(), Status::ready());
}

TEST(TypingHistoryStoreTest, WithoutAKeyringHistoryIsOffWithAClearStatusAndNothingReachesTheDisk) {
    HistoryFixture f;
    platform::SecretServiceKeychain noKeyring(std::map<std::string, std::string, std::less<>>{{"HOME", "/nonexistent"}});
    f.defaults.setBool(TypingHistoryStore::kUsingHistoryKey, true);
    f.defaults.setBool(TypingHistoryStore::kRecordingKey, true);
    TypingHistoryStore store(TypingHistoryVault(f.vaultPath(), std::make_shared<KeychainTypingHistoryKeyStore>(
                                                                   noKeyring, "com.dravel.app.typing-history")),
                             f.defaults, f.runLoop, f.inlineExecutor, true, 5s, f.log.logger);
    f.runLoop.drain();
    EXPECT_EQ(store.status().get(), Status::unavailable(std::string(TypingHistoryStore::kNoKeyringMessage)));
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store.handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " more"));
    f.clock.advance(10s);
    store.flush();
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(std::filesystem::exists(f.vaultPath().parent_path()));
}

TEST(TypingHistoryStoreTest, BeyondTheLimitTheLeastRecentlyUpdatedRecordsGo) {
    HistoryFixture f;
    std::vector<TypingHistoryRecord> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(testing::makeRecord("entry number " + std::to_string(i) + " of many", "org.sample.notes",
                                           std::nullopt, 20000 - i));
    ASSERT_TRUE(f.vault().save(many));
    auto store = f.makeRecordingStore();
    ASSERT_EQ(store->recordCount().get(), 20000);
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters));
    store->handleFocusSnapshot(testing::makeSnapshot(testing::makeSnapshot("x").context->precedingText, "", "org.other"));
    ASSERT_EQ(store->records().size(), 20000u);
    EXPECT_EQ(store->records().back().text, kThirtyCharacters);
    EXPECT_TRUE(std::is_sorted(store->records().begin(), store->records().end(),
                               [](const auto& a, const auto& b) { return a.updatedAt < b.updatedAt; }));
    EXPECT_EQ(store->records().front().text, "entry number 19998 of many");
}

TEST(TypingHistoryStoreTest, SwitchesAreStoredAndExclusionsKeepASortedList) {
    HistoryFixture f;
    auto store = f.makeStore(false);
    store->setUsingHistory(true);
    store->setRecording(true);
    EXPECT_TRUE(f.defaults.boolValue(TypingHistoryStore::kUsingHistoryKey));
    EXPECT_TRUE(f.defaults.boolValue(TypingHistoryStore::kRecordingKey));
    int changes = 0;
    auto subscription = store->preferences().subscribe([&](const auto&) { ++changes; }, false);
    store->setExcluded("org.sample.chat", true);
    store->setExcluded("com.sample.mail", true);
    store->setExcluded("org.sample.chat", true);
    store->setExcluded("not.in.the.list", false);
    EXPECT_EQ(changes, 2);
    const std::vector<std::string> expected{"com.sample.mail", "org.sample.chat"};
    EXPECT_EQ(store->preferences()->excludedBundleIdentifiers, expected);
    EXPECT_EQ(f.defaults.stringArray(TypingHistoryStore::kExcludedAppsKey), expected);
    auto reopened = f.makeStore(false);
    EXPECT_EQ(reopened->preferences().get(), store->preferences().get());
}

TEST(TypingHistoryStoreTest, ExcludingTheRecordedApplicationDropsOnlyTheCurrentRecord) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    store->handleFocusSnapshot(testing::makeSnapshot("An earlier chat message, now finished.", "", "org.sample.chat", "older"));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters, "", "org.sample.chat", "current"));
    store->handleFocusSnapshot(testing::makeSnapshot(kThirtyCharacters + " and more", "", "org.sample.chat", "current"));
    store->flush();
    ASSERT_EQ(store->records().size(), 2u);
    store->setExcluded("org.sample.chat", true);
    ASSERT_EQ(store->records().size(), 1u);
    EXPECT_EQ(store->records()[0].text, "An earlier chat message, now finished.");
    EXPECT_FALSE(store->recorder().active());
    f.clock.advance(5s);
    EXPECT_EQ(storedTexts(f), std::vector<std::string>{"An earlier chat message, now finished."});
}

}  // namespace
}  // namespace dravel
