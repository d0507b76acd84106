#include "Dravel/history/TypingHistorySectionModel.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dravel {
namespace {

using testing::HistoryFixture;

TEST(TypingHistorySectionModelTest, StatusLinesAndButtonsFollowTheStore) {
    HistoryFixture f;
    TypingHistoryStore loading(f.vault(), f.defaults, f.runLoop, f.inlineExecutor, true, std::chrono::seconds(5),
                               f.log.logger);
    TypingHistorySectionModel whileLoading(loading);
    EXPECT_EQ(whileLoading.statusLine(), "Opening typing history…");
    EXPECT_FALSE(whileLoading.isRecordingToggleEnabled());
    EXPECT_FALSE(whileLoading.isImportEnabled());
    EXPECT_FALSE(whileLoading.isDeleteAllEnabled());
    f.settle();
    EXPECT_EQ(whileLoading.statusLine(), "0 entries stored");
    EXPECT_EQ(whileLoading.deleteActionLabel(), "Delete Typing History");

    ASSERT_TRUE(f.vault().save({testing::makeRecord("One entry that is long enough to keep.")}));
    auto store = f.makeStore();
    TypingHistorySectionModel one(*store);
    EXPECT_EQ(one.statusLine(), "1 entry stored");
    EXPECT_EQ(one.deleteActionLabel(), "Delete All 1 Entries");

    std::ofstream(f.vaultPath(), std::ios::trunc) << "unreadable";
    auto broken = f.makeStore();
    TypingHistorySectionModel unreadable(*broken);
    EXPECT_EQ(unreadable.statusLine(), "Stored history can't be read");
    EXPECT_TRUE(unreadable.statusMessage()->isError);
    EXPECT_TRUE(unreadable.isDeleteAllEnabled());
    EXPECT_FALSE(unreadable.isImportEnabled());
    unreadable.requestDeleteAll();
    EXPECT_TRUE(unreadable.isConfirmingDeleteAll());
    unreadable.confirmDeleteAll();
    EXPECT_FALSE(unreadable.isConfirmingDeleteAll());
    EXPECT_EQ(unreadable.statusLine(), "0 entries stored");
}

TEST(TypingHistorySectionModelTest, ExcludedRowsAreNamedByTheApplication) {
    EXPECT_EQ(TypingHistorySectionModel::excludedRowLabel("Sample Notes.app", "org.sample.notes"),
              "Not recorded: Sample Notes");
    // Only the extension goes: a name that holds ".app" keeps it.
    EXPECT_EQ(TypingHistorySectionModel::excludedRowLabel("Backup.apparatus.app", "org.sample.backup"),
              "Not recorded: Backup.apparatus");
    EXPECT_EQ(TypingHistorySectionModel::excludedRowLabel("Tool.application", "org.sample.tool"),
              "Not recorded: Tool.application");
    EXPECT_EQ(TypingHistorySectionModel::excludedRowLabel(std::nullopt, "org.sample.notes"),
              "Not recorded: org.sample.notes");
}

}  // namespace
}  // namespace dravel
