// A process killed while it saves must leave the vault as the old or the new
// archive, whole and decryptable: never a partial file.

#include "Dravel/history/TypingHistoryVault.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel {
namespace {

std::vector<TypingHistoryRecord> archiveOf(char letter, int count) {
    std::vector<TypingHistoryRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(testing::makeRecord(std::string(400, letter) + " entry " + std::to_string(i)));
    return records;
}

TEST(TypingHistoryVaultCrashTest, AKilledSaveLeavesTheOldOrTheNewArchiveWhole) {
    testing::TemporaryFolder folder;
    platform::InMemoryKeychain keychain;
    const TypingHistoryVault vault(folder.path() / "Dravel" / "TypingHistory.sealed",
                                   std::make_shared<KeychainTypingHistoryKeyStore>(keychain, "com.dravel.app.typing-history"));
    const std::vector<TypingHistoryRecord> archives[2] = {archiveOf('a', 100), archiveOf('b', 100)};
    ASSERT_TRUE(vault.save(archives[0]));

    // Kill points spread over one save's duration, from its start (the child
    // signals it through a pipe) to a little after its end.
    const auto measuredStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(vault.save(archives[0]));
    const auto saveDuration = std::chrono::steady_clock::now() - measuredStart;

    std::mt19937 random(20261216);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 300; ++round) {
        auto before = vault.load();
        ASSERT_TRUE(before);
        const int next = *before == archives[0] ? 1 : 0;
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            const char ready = 1;
            if (::write(started[1], &ready, 1) != 1) ::_exit(2);
            const bool saved = vault.save(archives[next]).has_value();
            ::_exit(saved ? 0 : 1);
        }
        ::close(started[1]);
        char ready = 0;
        ASSERT_EQ(::read(started[0], &ready, 1), 1);
        ::close(started[0]);
        const auto killAt = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                saveDuration * std::uniform_real_distribution<double>(0.0, 1.3)(random));
        while (std::chrono::steady_clock::now() < killAt) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        auto after = vault.load();
        ASSERT_TRUE(after) << "round " << round << ": " << after.error().description();
        if (*after == archives[next]) {
            ++sawNew;
        } else {
            ASSERT_EQ(*after, *before) << "round " << round;
            ++sawOld;
        }
    }
    RecordProperty("old", sawOld);
    RecordProperty("new", sawNew);

    // The next save clears what the killed saves left behind.
    ASSERT_TRUE(vault.save(archives[0]));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "Dravel"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"TypingHistory.sealed"});
}

}  // namespace
}  // namespace dravel
