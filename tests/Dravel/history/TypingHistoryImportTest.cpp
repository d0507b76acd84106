#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/history/TypingHistoryStore.h"

#include "HistoryTestSupport.h"
#include "Platform/foundation/Json.h"
#include "tests/support/runloop/QueuedExecutor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace dravel {
namespace {

using testing::HistoryFixture;
using ImportState = TypingHistoryStore::ImportState;

std::filesystem::path writeExport(const HistoryFixture& f, const std::vector<std::pair<std::string, std::string>>& rows) {
    platform::Json list = platform::Json::array();
    for (const auto& [bundle, text] : rows)
        list.push_back({{"appBundleIdentifier", bundle}, {"textUpToCursor", text}, {"createdAt", "2024-03-05 14:07:09"}});
    const auto path = f.folder.path() / "user_inputs.json";
    std::ofstream(path) << platform::dumpJson(list);
    return path;
}

TEST(TypingHistoryImportTest, ImportedEntriesJoinTheHistoryAndEntriesAlreadyThereAreCounted) {
    HistoryFixture f;
    ASSERT_TRUE(f.vault().save({testing::makeRecord("An entry that is already in the history.")}));
    auto store = f.makeStore();
    const auto file = writeExport(f, {{"org.sample.notes", "An entry that is already in the history."},
                                      {"org.sample.notes", "A new entry from the other application."}});
    store->importCotypistExport(file);
    EXPECT_EQ(store->importState().get(), ImportState::importing()) << "the result comes back through the run loop";
    EXPECT_FALSE(store->canImport());
    EXPECT_FALSE(store->canDeleteAll());
    f.settle();
    EXPECT_EQ(store->importState().get(), ImportState::finished("Imported 1 entries (1 were already in your history)."));
    EXPECT_EQ(store->recordCount().get(), 2);
    f.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(f.vault().load()->size(), 2u);

    store->importCotypistExport(file);
    f.settle();
    EXPECT_EQ(store->importState().get(), ImportState::finished("Imported 0 entries (2 were already in your history)."));
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST(TypingHistoryImportTest, ExcludedApplicationsAndTerminalsAreNotImported) {
    HistoryFixture f;
    auto store = f.makeStore(false);
    store->setExcluded("org.sample.private", true);
    store->importCotypistExport(writeExport(f, {{"org.sample.private", "Private words that must stay out of it."},
                                                {"com.apple.Terminal", "ssh into the build machine and restart"},
                                                {"com.mitchellh.ghostty", "git push origin main --force-with-lease"},
                                                {"org.sample.notes", "A note that may be imported as usual."}}));
    f.settle();
    ASSERT_EQ(store->records().size(), 1u);
    EXPECT_EQ(store->records()[0].bundleIdentifier, "org.sample.notes");
    EXPECT_EQ(store->importState().get(), ImportState::finished("Imported 1 entries."));
}

TEST(TypingHistoryImportTest, FailuresAndDeletionsEndTheImportWithTheirMessage) {
    struct Case {
        std::string name;
        std::function<std::filesystem::path(HistoryFixture&)> file;
        bool deleteMeanwhile = false;
        std::string message;
    };
    const std::vector<Case> cases{
        {"not an export",
         [](HistoryFixture& f) {
             std::ofstream(f.folder.path() / "x.json") << "{}";
             return f.folder.path() / "x.json";
         },
         false, "This file isn't a Cotypist user_inputs export (a JSON list of typing-history rows)."},
        {"too large",
         [](HistoryFixture& f) {
             const auto path = f.folder.path() / "big.json";
             std::ofstream(path) << " ";
             std::filesystem::resize_file(path, CotypistExportImporter::kMaximumFileBytes + 1);
             return path;
         },
         false, "This file is too large to import (more than 64 MB)."},
        {"deleted meanwhile",
         [](HistoryFixture& f) { return writeExport(f, {{"org.sample.notes", "A new entry from the other application."}}); },
         true, "Import cancelled because typing history was deleted."},
    };
    for (const Case& c : cases) {
        HistoryFixture f;
        auto store = f.makeStore(false);
        store->importCotypistExport(c.file(f));
        if (c.deleteMeanwhile) store->deleteAll();
        f.settle();
        EXPECT_EQ(store->importState().get(), ImportState::finished(c.message)) << c.name;
        EXPECT_TRUE(store->records().empty()) << c.name;
    }
    // A file that cannot be read: its error's own words, naming the file.
    HistoryFixture f;
    auto store = f.makeStore(false);
    const auto missing = f.folder.path() / "missing.json";
    store->importCotypistExport(missing);
    f.settle();
    const std::string& message = store->importState()->message;
    EXPECT_FALSE(message.starts_with("Import failed: ")) << message;
    EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

// With history off since launch the keyring is first asked by the import: an
// import used to be reported although no save could keep it.
TEST(TypingHistoryImportTest, AnImportThatCouldNotBeKeptIsNotReportedAsDone) {
    HistoryFixture f;
    f.keychain.forceStatus(platform::KeychainStatus::notAvailable);
    auto store = f.makeStore();
    ASSERT_EQ(store->status().get(), TypingHistoryStore::Status::ready());
    store->importCotypistExport(writeExport(f, {{"org.sample.notes", "A new entry from the other application."}}));
    f.settle();
    const std::string why(TypingHistoryStore::kNoKeyringMessage);
    EXPECT_EQ(store->importState()->message, why);
    EXPECT_EQ(store->importState()->kind, ImportState::Kind::finished);
    EXPECT_EQ(store->status()->message, why);
    EXPECT_EQ(store->status()->kind, TypingHistoryStore::Status::Kind::unavailable);
    EXPECT_TRUE(store->records().empty());
    EXPECT_FALSE(store->hasUnsavedChanges());

    // With a keyring the same import is kept.
    HistoryFixture g;
    auto kept = g.makeStore();
    kept->importCotypistExport(writeExport(g, {{"org.sample.notes", "A new entry from the other application."}}));
    g.settle();
    EXPECT_EQ(kept->importState().get(), ImportState::finished("Imported 1 entries."));
    g.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(g.vault().load()->size(), 1u);
}

// The user waits for an import; the store's own background work (loads,
// saves, rebuilds of the search structures) does not hold it up.
TEST(TypingHistoryImportTest, AnImportIsReadAheadOfTheStoresQueuedWork) {
    HistoryFixture f;
    testing::QueuedExecutor background;
    TypingHistoryStore store(f.vault(), f.defaults, f.runLoop, background, false, std::chrono::seconds(5),
                             f.log.logger, nullptr, &f.inlineExecutor);
    store.importCotypistExport(writeExport(f, {{"org.sample.notes", "A first entry from the other application."}}));
    f.settle();
    EXPECT_EQ(store.importState().get(), ImportState::finished("Imported 1 entries."));
    ASSERT_GE(background.pending(), 1u) << "the rebuild after the import waits";

    store.importCotypistExport(writeExport(f, {{"org.sample.notes", "A second entry from the other application."}}));
    f.settle();
    EXPECT_EQ(store.importState().get(), ImportState::finished("Imported 1 entries."));
    EXPECT_EQ(store.recordCount().get(), 2);
}

TEST(TypingHistoryImportTest, OnlyARegularFileIsReadAndNothingElseBlocksOrFillsMemory) {
    // A FIFO used to block the import for good, and /dev/zero behind a
    // ".json" name to be read until memory ran out.
    struct Case {
        std::string name;
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        bool imported;
    };
    const std::vector<Case> cases{
        {"fifo",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "user_inputs.json";
             ::mkfifo(path.c_str(), 0600);
             return path;
         },
         false},
        {"link to /dev/zero",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "user_inputs.json";
             std::filesystem::create_symlink("/dev/zero", path);
             return path;
         },
         false},
        {"folder",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "user_inputs.json";
             std::filesystem::create_directory(path);
             return path;
         },
         false},
        {"link to a real export",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "export.json";
             std::ofstream(path) << "[{\"textUpToCursor\":\"A new entry from the other application.\"}]";
             std::filesystem::create_symlink(path, folder / "user_inputs.json");
             return folder / "user_inputs.json";
         },
         true},
    };
    for (const Case& c : cases) {
        HistoryFixture f;
        auto store = f.makeStore(false);
        const auto file = c.make(f.folder.path());
        store->importCotypistExport(file);
        f.settle();
        const std::string expected = c.imported ? "Imported 1 entries."
                                                : "\"" + file.string() +
                                                      "\" is not a regular file (a folder, link, pipe or device), so "
                                                      "it was not read.";
        EXPECT_EQ(store->importState().get(), ImportState::finished(expected)) << c.name;
        EXPECT_EQ(store->records().size(), c.imported ? 1u : 0u) << c.name;
        EXPECT_TRUE(store->canImport()) << c.name;
    }
}

// An export of `count` rows of one application, each updated at `updated`.
std::filesystem::path writeDatedExport(const HistoryFixture& f, int count, const std::string& updated) {
    platform::Json list = platform::Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"appBundleIdentifier", "org.sample.import"},
                        {"textUpToCursor", "Imported line " + std::to_string(100000 + i) + " of the export"},
                        {"createdAt", updated},
                        {"updatedAt", updated}});
    const auto path = f.folder.path() / "user_inputs.json";
    std::ofstream(path) << platform::dumpJson(list);
    return path;
}

TypingHistoryRecord ownOrImported(int i, TypingHistoryRecord::Source source) {
    auto record = testing::makeRecord("Stored entry number " + std::to_string(i) + " of the history", "org.sample.notes",
                                      std::nullopt, i);
    record.source = source;
    return record;
}

TEST(TypingHistoryImportTest, AtTheRecordLimitAnImportNeverPushesOutWhatTheUserTypedAndSaysWhatItLeftOut) {
    using Source = TypingHistoryRecord::Source;
    const std::string kLeftOut = " more were left out: typing history keeps at most 20000 entries";
    const std::string kKeepsTyped = ", and it never drops what you typed yourself to make room.";
    struct Case {
        std::string name;
        int typed;
        int earlierImported;
        int rows;
        std::string message;
        int importedKept;
    };
    const std::vector<Case> cases{
        {"room for all", 100, 19000, 150, "Imported 150 entries.", 150},
        {"earlier imports make way", 100, 19900, 150, "Imported 150 entries. 150 entries of an earlier import made room.",
         150},
        {"the user's own records fill it", 19950, 0, 100, "Imported 50 entries. 50" + kLeftOut + kKeepsTyped, 50},
        {"full of the user's own records", 20000, 0, 100, "Imported 0 entries. 100" + kLeftOut + kKeepsTyped, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFixture f;
        std::vector<TypingHistoryRecord> stored;
        for (int i = 0; i < c.typed; ++i) stored.push_back(ownOrImported(i, Source::recorded));
        for (int i = 0; i < c.earlierImported; ++i) stored.push_back(ownOrImported(c.typed + i, Source::imported));
        ASSERT_TRUE(f.vault().save(stored));
        auto store = f.makeStore();
        // Dated after everything the user typed, as a clock set wrong would.
        store->importCotypistExport(writeDatedExport(f, c.rows, "2031-01-01 00:00:00"));
        f.settle();
        EXPECT_EQ(store->importState()->message, c.message);
        const auto count = [&](auto predicate) {
            return static_cast<int>(std::ranges::count_if(store->records(), predicate));
        };
        EXPECT_EQ(count([](const auto& r) { return r.source == Source::recorded; }), c.typed);
        EXPECT_EQ(count([](const auto& r) { return r.bundleIdentifier == "org.sample.import"; }), c.importedKept);
        EXPECT_EQ(store->recordCount().get(), static_cast<std::int64_t>(store->records().size()));
        EXPECT_LE(store->records().size(), TypingHistoryStore::kMostRecords);
    }
}

TEST(TypingHistoryImportTest, WhatTheUserTypesOutlastsImportsDatedInTheFuture) {
    HistoryFixture f;
    std::vector<TypingHistoryRecord> stored;
    for (int i = 0; i < 20000; ++i) {
        auto record = ownOrImported(i, TypingHistoryRecord::Source::imported);
        record.updatedAt = record.createdAt = *platform::parseISO8601("2031-01-01T00:00:00Z") + std::chrono::seconds(i);
        stored.push_back(record);
    }
    ASSERT_TRUE(f.vault().save(stored));
    auto store = f.makeRecordingStore();
    const std::string typed = "A note the user types today, after the import.";
    store->handleFocusSnapshot(testing::makeSnapshot(typed));
    store->handleFocusSnapshot(testing::makeSnapshot("x", "", "org.other"));
    ASSERT_EQ(store->records().size(), 20000u);
    EXPECT_TRUE(std::ranges::any_of(store->records(), [&](const auto& r) { return r.text == typed; }));
    EXPECT_FALSE(std::ranges::any_of(store->records(), [](const auto& r) {
        return r.text == "Stored entry number 0 of the history";
    })) << "the least recently updated import made way";
}

}  // namespace
}  // namespace dravel
