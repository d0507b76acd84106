#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/history/TypingHistoryStore.h"

#include "HistoryTestSupport.h"
#include "Platform/foundation/Json.h"
#include "tests/support/runloop/QueuedExecutor.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace dravel
