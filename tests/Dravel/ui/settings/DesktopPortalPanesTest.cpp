// The settings window's choices of files and its links on a Linux desktop:
// the open panel and the opener are the desktop portal's (a portal of the
// tests' own on a private session bus), and what the user chooses there
// reaches the model import, the typing-history import and the list of
// disabled applications; a link of the Home pane reaches the portal's
// OpenURI.

#include "tests/Dravel/ui/settings/EnginePaneFixture.h"

#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/ui/settings/HomePaneView.h"
#include "Platform/linux/DBusSession.h"
#include "Platform/linux/DesktopOpenPanel.h"
#include "Platform/linux/DesktopOpener.h"
#include "tests/support/dbus/PortalStandIn.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/models/LoopbackCatalogueHub.h"

#include <nlohmann/json.hpp>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using dravel::testing::PortalStandIn;

class DesktopPortalPanesTest : public EnginePaneFixture {
protected:
    void SetUp() override {
        EnginePaneFixture::SetUp();
        ASSERT_TRUE(session.ready()) << session.error();
        auto opened = platform::DBusSession::open(runLoop);
        ASSERT_TRUE(opened) << opened.error();
        bus = std::move(*opened);
        panel = std::make_unique<platform::DesktopOpenPanel>(
            runLoop, bus.get(), world.processes(),
            platform::DesktopOpenPanel::Options{.dialogProgram = home / "no-dialog", .parentWindow = {},
                                                .dataDirectories = {home / "data"}});
        opener = std::make_unique<platform::DesktopOpener>(runLoop, bus.get(), world.processes(),
                                                           platform::DesktopOpener::Options{});
        ui.setOpenURLHandler([this](const std::string& url, platform::ui::UIRuntime::OpenURLDone done) {
            opener->openURL(url, std::move(done));
        });
    }
    void TearDown() override {
        EnginePaneFixture::TearDown();
        opener.reset();
        panel.reset();
        bus.reset();
    }
    platform::PlatformServices platformServices() override {
        auto services = world.services(4242);
        return services.replacing(services.http, nullptr, panel.get());
    }
    static std::string fileURL(const fs::path& path) {
        std::string url = "file://";
        for (char c : path.string()) url += c == ' ' ? std::string("%20") : std::string(1, c);
        return url;
    }
    void pick(const std::string& category) {
        ASSERT_TRUE(must(Query::id("settings.category." + category)).click());
        ui.flush();
    }

    dravel::testing::XvfbSession session;
    PortalStandIn portal{session.busAddress()};
    std::unique_ptr<platform::DBusSession> bus;
    std::unique_ptr<platform::DesktopOpenPanel> panel;
    std::unique_ptr<platform::DesktopOpener> opener;
};

TEST_F(DesktopPortalPanesTest, AModelFileChosenThroughThePortalIsImported) {
    const fs::path chosen = home / "My Downloads" / "mine.gguf";
    writeFile(chosen, dravel::testing::fakeGGUF(8192, 'm'));
    portal.answerChoosing(PortalStandIn::Response::success, {fileURL(chosen)});
    openPane();
    ASSERT_TRUE(must(Query::withText("Add Your Own")).click());
    ASSERT_TRUE(pumpUntil([&] { return find(Query::id("settings.engine.installed.mine.gguf")).has_value(); }));
    EXPECT_EQ(readFile(env().modelDownloadManager().runtimeDirectoryURL() / "mine.gguf"), readFile(chosen));
    ASSERT_EQ(portal.choosings().size(), 1u);
    EXPECT_EQ(portal.choosings()[0].acceptLabel, "Import");
    EXPECT_TRUE(portal.choosings()[0].multiple);
    EXPECT_EQ(portal.choosings()[0].patterns, (std::vector<std::string>{"*.gguf", "*.GGUF"}));
}

TEST_F(DesktopPortalPanesTest, AHistoryExportChosenThroughThePortalIsImported) {
    nlohmann::json rows = nlohmann::json::array();
    for (const char* typed : {"Thanks for the quick reply, I will send the draft tonight.",
                              "Let us meet on Thursday to go through the figures."})
        rows.push_back({{"appBundleIdentifier", "org.sample.notes"},
                        {"textUpToCursor", typed},
                        {"textAfterCursor", ""},
                        {"createdAt", "2024-03-05 14:07:09"},
                        {"updatedAt", "2024-03-05 14:09:41"}});
    const fs::path exported = home / "export" / "user_inputs.json";
    writeFile(exported, rows.dump());
    portal.answerChoosing(PortalStandIn::Response::success, {fileURL(exported)});
    launch();
    TypingHistoryStore& store = env().typingHistoryStore();
    ASSERT_TRUE(pumpUntil([&] { return store.status()->kind != TypingHistoryStore::Status::Kind::loading; }));
    delegate->showSettingsWindow();
    ui.flush();
    pick("context");
    ASSERT_TRUE(must(Query::id("settings.typingHistory.import")).click());
    ASSERT_TRUE(pumpUntil([&] { return store.recordCount().get() == 2; }));
    ASSERT_EQ(portal.choosings().size(), 1u);
    // The portal shows no message: its title says which file to choose, and
    // it starts in the home folder rather than an empty "Recent".
    EXPECT_EQ(portal.choosings()[0].title, "Choose user_inputs.json from your Cotypist export");
    EXPECT_EQ(fs::path(portal.choosings()[0].currentFolder), home);
    EXPECT_EQ(portal.choosings()[0].patterns, (std::vector<std::string>{"*.json", "*.JSON"}));
}

TEST_F(DesktopPortalPanesTest, AnApplicationChosenThroughThePortalGetsNoSuggestions) {
    const fs::path entry = home / "data" / "applications" / "org.example.Editor.desktop";
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=example-editor %F\n");
    portal.answerChoosing(PortalStandIn::Response::success, {fileURL(entry)});
    launch();
    delegate->showSettingsWindow();
    ui.flush();
    pick("apps");
    ASSERT_TRUE(must(Query::id("settings.apps.disabled.add")).click());
    ASSERT_TRUE(pumpUntil([&] { return !settings().disabledAppRules()->empty(); }));
    EXPECT_EQ(settings().disabledAppRules()->front().bundleIdentifier, "org.example.Editor");
    EXPECT_EQ(settings().disabledAppRules()->front().displayName, "Example Editor");
    ASSERT_EQ(portal.choosings().size(), 1u);
    EXPECT_EQ(portal.choosings()[0].patterns, std::vector<std::string>{"*.desktop"});
    EXPECT_EQ(fs::path(portal.choosings()[0].currentFolder), home / "data" / "applications");
}

TEST_F(DesktopPortalPanesTest, TheHomePanesContributeLinkReachesThePortalsOpenURI) {
    launch();
    delegate->showSettingsWindow();
    ui.flush();
    pick("home");
    ASSERT_TRUE(must(Query::id(HomePaneView::contributeIdentifier)).click());
    ASSERT_TRUE(pumpUntil([&] { return !portal.openings().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(portal.openings()[0].method, "OpenURI");
    EXPECT_EQ(portal.openings()[0].uri, HomePaneView::issuesAddress);
}

}  // namespace
}  // namespace dravel
