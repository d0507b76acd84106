#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/history/KeychainTypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Dravel/ui/settings/TypingHistorySectionView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/keychain/Keychain.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/OpenPanel.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace platform::ui;
namespace fs = std::filesystem;
using Kind = TypingHistoryStore::Status::Kind;

// The typing-history section of the Context pane, over the application's
// store with its sealed file in a home folder of the test's own and its key
// in the (in-memory) keychain; the open panel answers with real files.
class TypingHistorySectionViewTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("dravel-history-section-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        SettingsWindowFixture::SetUp();
    }
    void TearDown() override {
        SettingsWindowFixture::TearDown();
        fs::remove_all(home);
    }
    platform::ProcessInfo processInfo() override {
        return platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}});
    }

    TypingHistoryStore& store() { return delegate->environment().typingHistoryStore(); }
    fs::path vaultFile() const {
        return home / "data" / platform::BundleInfo::main().name / TypingHistoryVault::kFileName;
    }
    bool keyStored() {
        return world.keychain()
            .copy(KeychainTypingHistoryKeyStore::serviceFor(platform::BundleInfo::main().bundleIdentifier),
                  std::string(KeychainTypingHistoryKeyStore::kAccount))
            .has_value();
    }
    void showSection() {
        ASSERT_TRUE(runLoop.runUntil([&] { return store().status()->kind != Kind::loading; }));
        open();
        ASSERT_TRUE(pick(SettingsCategory::context));
    }
    std::string text(const std::string& id) { return must(Query::id(id)).text(); }
    bool enabled(const std::string& id) { return must(Query::id(id)).isEnabled(); }
    // The panel answers with `urls` (cancelled when empty) and keeps how it
    // was set up.
    void panelAnswers(std::vector<fs::path> urls) {
        delegate->environment().openPanel().setResponder([this, urls](const OpenPanelConfiguration& c) {
            lastPanel = c;
            return OpenPanelResult{!urls.empty(), urls};
        });
    }
    Window* sheet() {
        for (Window* w : ui.windows().all())
            if (w->sheetParent() == &window()) return w;
        return nullptr;
    }
    fs::path writeExport(const std::vector<std::pair<std::string, std::string>>& rows) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [bundle, typed] : rows)
            list.push_back({{"appBundleIdentifier", bundle},
                            {"textUpToCursor", typed},
                            {"textAfterCursor", ""},
                            {"createdAt", "2024-03-05 14:07:09"},
                            {"updatedAt", "2024-03-05 14:09:41"}});
        const fs::path file = home / "export" / "user_inputs.json";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << list.dump();
        return file;
    }
    fs::path bundle(const std::string& name, const nlohmann::json& info) {
        const fs::path location = home / "bundles" / (name + ".app");
        fs::create_directories(location / "Contents");
        std::ofstream(location / "Contents" / "Info.json") << info.dump();
        return location;
    }

    fs::path home;
    std::optional<OpenPanelConfiguration> lastPanel;
};

TEST_F(TypingHistorySectionViewTest, AnExportIsImportedThroughThePanelAndDeleteAllAsksFirst) {
    showSection();
    EXPECT_EQ(text("settings.typingHistory.status"), "0 entries stored");
    EXPECT_FALSE(enabled("settings.typingHistory.deleteAll")) << "nothing to delete";
    ASSERT_TRUE(must(Query::id("settings.typingHistory.use")).toggle());
    ASSERT_TRUE(must(Query::id("settings.typingHistory.record")).toggle());
    EXPECT_TRUE(store().preferences()->isUsingHistory);
    EXPECT_TRUE(store().preferences()->isRecording);

    // A cancelled panel changes nothing.
    panelAnswers({});
    ASSERT_TRUE(must(Query::id("settings.typingHistory.import")).click());
    EXPECT_EQ(store().importState().get(), TypingHistoryStore::ImportState::idle());

    panelAnswers({writeExport({{"org.sample.notes", "Thanks for the quick reply, I will send the draft tonight."},
                               {"org.sample.mail", "Let us meet on Thursday to go through the figures."},
                               {"org.sample.notes", "The quarterly review moves to the second week of May."}})});
    ASSERT_TRUE(must(Query::id("settings.typingHistory.import")).click());
    ASSERT_TRUE(lastPanel);
    EXPECT_EQ(lastPanel->title, "Import Cotypist Export");
    EXPECT_EQ(lastPanel->message, "Choose user_inputs.json from your Cotypist export.");
    EXPECT_EQ(lastPanel->allowedExtensions, std::vector<std::string>{"json"});
    EXPECT_FALSE(lastPanel->allowsMultipleSelection);
    ASSERT_TRUE(runLoop.runUntil([&] { return store().importState()->kind == TypingHistoryStore::ImportState::Kind::finished; }));
    ui.flush();
    EXPECT_EQ(text("settings.typingHistory.status"), "3 entries stored");
    EXPECT_EQ(text("settings.typingHistory.message"), "Imported 3 entries.");
    EXPECT_TRUE(enabled("settings.typingHistory.import"));
    // Sealed on disk once the changes have rested.
    clock.advance(std::chrono::seconds(6));
    ASSERT_TRUE(runLoop.runUntil([&] { return !store().hasUnsavedChanges(); }));
    ASSERT_TRUE(fs::exists(vaultFile()));
    ASSERT_TRUE(keyStored());

    // Cancelling the confirmation deletes nothing.
    ASSERT_TRUE(must(Query::id("settings.typingHistory.deleteAll")).click());
    ASSERT_TRUE(sheet());
    EXPECT_EQ(inspect.find(*sheet(), Query::id(dialogTitleIdentifier))->text(), "Delete all typing history?");
    EXPECT_EQ(inspect.find(*sheet(), Query::id(dialogMessageIdentifier))->text(),
              "This removes every recorded and imported entry and its encryption key. It can't be undone.");
    ASSERT_TRUE(inspect.find(*sheet(), Query::withText("Cancel"))->click());
    ui.flush();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(store().recordCount().get(), 3);

    ASSERT_TRUE(must(Query::id("settings.typingHistory.deleteAll")).click());
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(inspect.find(*sheet(), Query::withText("Delete All 3 Entries"))->click());
    ui.flush();
    ASSERT_TRUE(runLoop.runUntil([&] { return !fs::exists(vaultFile()); }));
    EXPECT_FALSE(sheet());
    EXPECT_EQ(store().recordCount().get(), 0);
    EXPECT_EQ(text("settings.typingHistory.status"), "0 entries stored");
    EXPECT_FALSE(keyStored());
    EXPECT_FALSE(enabled("settings.typingHistory.deleteAll"));
}

TEST_F(TypingHistorySectionViewTest, AppsAreExcludedThroughThePanelByTheirBundleIdentifier) {
    world.desktop().install("com.example.notes", "Notes");
    showSection();
    struct Case {
        std::string name;
        nlohmann::json info;
        std::vector<std::string> excluded;  // afterwards, in the store's order
    };
    const Case cases[] = {
        {"Notes", {{"CFBundleIdentifier", "com.example.notes"}}, {"com.example.notes"}},
        {"Gone", {{"CFBundleIdentifier", "com.example.gone"}}, {"com.example.gone", "com.example.notes"}},
        {"Broken", {{"CFBundleName", "Broken"}}, {"com.example.gone", "com.example.notes"}},
    };
    for (const auto& c : cases) {
        panelAnswers({bundle(c.name, c.info)});
        ASSERT_TRUE(must(Query::id("settings.typingHistory.exclude")).click());
        EXPECT_EQ(store().preferences()->excludedBundleIdentifiers, c.excluded) << c.name;
    }
    ASSERT_TRUE(lastPanel);
    EXPECT_EQ(lastPanel->title, "Don't Record in an App");
    EXPECT_EQ(lastPanel->directory, fs::path("/Applications"));
    EXPECT_EQ(lastPanel->allowedExtensions, std::vector<std::string>{"app"});
    EXPECT_FALSE(lastPanel->allowsMultipleSelection);
    // Installed applications by name, others by bundle identifier.
    EXPECT_EQ(text("settings.typingHistory.excluded.com.example.notes"), "Not recorded: Notes");
    EXPECT_EQ(text("settings.typingHistory.excluded.com.example.gone"), "Not recorded: com.example.gone");

    ASSERT_TRUE(must(Query::id("settings.typingHistory.excluded.com.example.notes.remove")).click());
    EXPECT_EQ(store().preferences()->excludedBundleIdentifiers, std::vector<std::string>{"com.example.gone"});
    EXPECT_FALSE(find(Query::id("settings.typingHistory.excluded.com.example.notes")));
}

TEST_F(TypingHistorySectionViewTest, AnUnreadableFileCanStillBeDeletedButNotImportedInto) {
    // The program starts again over a file that no key opens.
    delegate.reset();
    ui.flush();
    fs::create_directories(vaultFile().parent_path());
    std::ofstream(vaultFile()) << "not a sealed box at all";
    delegate = std::make_unique<AppDelegate>(AppContext{processInfo(), platform::BundleInfo::main(), clock, runLoop,
                                                        defaults, loginItem, world.services(4242)});
    showSection();
    ASSERT_EQ(store().status()->kind, Kind::unavailable);
    EXPECT_EQ(text("settings.typingHistory.status"), "Stored history can't be read");
    EXPECT_EQ(text("settings.typingHistory.message"), std::string(TypingHistoryStore::kUnavailableMessage));
    EXPECT_EQ(must(Query::id("settings.typingHistory.message")).foreground(),
              resolve(Paint(platform::ui::Color::red_()), ui.environment().colorScheme, platform::ui::Color::accent()));
    EXPECT_FALSE(enabled("settings.typingHistory.import"));
    EXPECT_FALSE(enabled("settings.typingHistory.record"));
    ASSERT_TRUE(enabled("settings.typingHistory.deleteAll"));

    ASSERT_TRUE(must(Query::id("settings.typingHistory.deleteAll")).click());
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(inspect.find(*sheet(), Query::withText("Delete Typing History"))->click());
    ui.flush();
    ASSERT_TRUE(runLoop.runUntil([&] { return !fs::exists(vaultFile()); }));
    EXPECT_EQ(store().status()->kind, Kind::ready);
    EXPECT_EQ(text("settings.typingHistory.status"), "0 entries stored");
}

}  // namespace
}  // namespace dravel
