#include "Dravel/app/menubar/DravelMenuBarScene.h"

#include "Dravel/app/menubar/MenuBarPopoverDismisser.h"
#include "MenuBarTestSupport.h"

namespace dravel {
namespace {

using namespace platform::ui;

class DravelMenuBarSceneTest : public dravel::testing::MenuBarTestBase {
protected:
    int settingsShown = 0;
    std::unique_ptr<DravelMenuBarScene> makeScene(std::string reportPage = "https://github.com/dravel-app/dravel/issues") {
        DeviceInfo::Snapshot device;
        device.appVersion = "1.4.2";
        device.model = "Mac15,3";
        return std::make_unique<DravelMenuBarScene>(DravelMenuBarScene::Dependencies{
            ui, defaults, menuBarView(), coordinator, [this] { ++settingsShown; }, std::move(reportPage),
            [device] { return device; }});
    }
    bool statusItemOnScreen() {
        for (auto* w : ui.windows().orderedWindows())
            if (w->title() == "Dravel Status Item") return true;
        return false;
    }
};

TEST_F(DravelMenuBarSceneTest, StatusItemFollowsTheMenuBarIconSetting) {
    defaults.remove(DravelMenuBarScene::menuBarIconVisibleKey);  // absent: shown
    auto scene = makeScene();
    EXPECT_TRUE(scene->isInserted());
    EXPECT_TRUE(statusItemOnScreen());

    settings.setMenuBarIconVisible(false);
    EXPECT_FALSE(scene->isInserted());
    EXPECT_FALSE(statusItemOnScreen());
    EXPECT_EQ(scene->statusItem(), nullptr);

    scene->setInserted(true);  // through the settings model, which writes the key
    EXPECT_TRUE(defaults.boolValue(DravelMenuBarScene::menuBarIconVisibleKey));
    EXPECT_TRUE(statusItemOnScreen());
}

TEST_F(DravelMenuBarSceneTest, SettingsCommandAndEmptyHelpMenu) {
    auto scene = makeScene();
    ASSERT_EQ(scene->applicationMenuCommands().size(), 1u);
    EXPECT_EQ(scene->applicationMenuCommands()[0].title, "Settings\u2026");
    EXPECT_TRUE(scene->helpMenuCommands().empty());
    EXPECT_TRUE(scene->performKeyEquivalent(",", DravelMenuBarScene::commandModifier));
    EXPECT_FALSE(scene->performKeyEquivalent(",", 0));
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(DravelMenuBarSceneTest, ClickingTheStatusItemShowsTheWindowAndSettingsClosesIt) {
    auto scene = makeScene();
    ASSERT_TRUE(inspect.find(Query::id("MenuBarStatusItemButton"))->click());
    ASSERT_NE(scene->menuBarWindow(), nullptr);
    EXPECT_TRUE(scene->menuBarWindow()->isVisible());
    EXPECT_TRUE(scene->statusItem()->isHighlighted().get());

    ASSERT_TRUE(inspect.find(*scene->menuBarWindow(), Query::withText("Settings"))->click());
    EXPECT_FALSE(scene->menuBarWindow()->isVisible());
    EXPECT_FALSE(scene->statusItem()->isHighlighted().get());
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(DravelMenuBarSceneTest, ReportBugOpensTheIssuePageWithDeviceDetails) {
    auto scene = makeScene();
    scene->toggleWindow();
    ASSERT_TRUE(inspect.find(*scene->menuBarWindow(), Query::withText("Report Bug"))->click());
    ASSERT_EQ(ui.openedURLs().size(), 1u);
    const std::string& url = ui.openedURLs()[0];
    EXPECT_EQ(url.rfind("https://github.com/dravel-app/dravel/issues?", 0), 0u) << url;
    EXPECT_NE(url.find("Mac15"), std::string::npos) << url;
    EXPECT_TRUE(scene->menuBarWindow()->isVisible());
}

TEST_F(DravelMenuBarSceneTest, TheWindowOpensAtItsItemAndGoesWhenThePersonTurnsElsewhere) {
    auto scene = makeScene();
    scene->toggleWindow();
    Window& w = *scene->menuBarWindow();
    EXPECT_TRUE(w.isPopover());
    // Its top right corner at the item's bottom right.
    const Rect item = scene->statusItem()->window().frame();
    EXPECT_EQ(w.frame().maxX(), item.maxX());
    EXPECT_EQ(w.frame().maxY(), item.minY());

    // Escape.
    EXPECT_TRUE(w.cancelOperation(CancelReason::escape));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(scene->statusItem()->isHighlighted().get());
    scene->toggleWindow();
    EXPECT_TRUE(w.isVisible());
    // The keyboard moving to another window.
    auto other = show(Text("elsewhere"), Rect(100, 100, 200, 100));
    ui.flush();
    EXPECT_FALSE(w.isVisible());
    // A click outside; the item's own click that follows at once is that
    // same click, and leaves the window closed; a later one opens it.
    clock.advance(DravelMenuBarScene::sameClickWindow);
    scene->toggleWindow();
    ASSERT_TRUE(w.isVisible());
    ui.mouseEventMonitors().mouseDown(Point{5, 5});
    EXPECT_FALSE(w.isVisible());
    scene->toggleWindow();
    EXPECT_FALSE(w.isVisible());
    clock.advance(DravelMenuBarScene::sameClickWindow);
    scene->toggleWindow();
    EXPECT_TRUE(w.isVisible());
    // The item again closes it.
    scene->toggleWindow();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(DravelMenuBarSceneTest, AtAnItemNearTheBottomTheWindowOpensUpwardsAndStaysOnTheScreen) {
    auto scene = makeScene();
    Window& item = scene->statusItem()->window();
    const Rect area = ui.windows().visibleFrame();
    item.setFrame(Rect(area.minX() + 20, area.minY() + 4, item.frame().width(), item.frame().height()));
    scene->toggleWindow();
    const Rect f = scene->menuBarWindow()->frame();
    EXPECT_EQ(f.minY(), item.frame().maxY()) << "above the item";
    EXPECT_GE(f.minX(), area.minX()) << "not past the screen's left edge";
    EXPECT_LE(f.maxY(), area.maxY());
}

TEST(BrandAccentTest, ColoursAreTheApplicationsAccents) {
    EXPECT_EQ(brandAccent(), Color::rgb(0, 0.478, 1.0, 1));
    EXPECT_EQ(brandAccentLight(), Color::rgb(0.33, 0.63, 1.0, 1));
}

TEST_F(DravelMenuBarSceneTest, UnparsableReportPageDoesNothing) {
    auto scene = makeScene("not a page address");
    scene->reportFeedback();
    EXPECT_TRUE(ui.openedURLs().empty());
}

TEST_F(DravelMenuBarSceneTest, SceneRendersTheScreenToPNG) {
    settings.setMenuBarWordCountVisible(true);
    coordinator.totalTabAcceptedWordCount.set(9'950);
    auto scene = makeScene();
    scene->toggleWindow();
    ui.flush();
    Renderer renderer(ui);
    auto bitmap = renderer.drawScreen(1);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "menu-bar-screen.png"));
    // The screen shows the status item with its count and the menu-bar
    // window below it, each as its own picture, and the desktop elsewhere.
    using namespace platform::ui::testing;
    const std::pair<Window*, const char*> windows[] = {{&scene->statusItem()->window(), "menu-bar-status-item.png"},
                                                       {scene->menuBarWindow(), "menu-bar-popover.png"}};
    for (const auto& [w, name] : windows) {
        SCOPED_TRACE(name);
        auto alone = renderer.drawWindow(*w, 1);
        ASSERT_TRUE(alone);
        EXPECT_EQ(pixelsDifferingOnScreen(*bitmap, *w, *alone), 0);
        EXPECT_GT(drawChecked(*w, name).width, 0);
    }
    EXPECT_TRUE(inspect.find(scene->statusItem()->window(), Query::withText("10.0K")));
    EXPECT_LT(colourDistance(pixelColour(*bitmap, 0, bitmap->height - 1), desktopBottomColour()), 0.02);
}

class MenuBarPopoverDismisserTest : public dravel::testing::MenuBarTestBase {};

TEST_F(MenuBarPopoverDismisserTest, UnboundOrReleasedWindowIsNotTouchedButTheButtonIsUnhighlighted) {
    MenuBarStatusItem item(ui, Text("D"), [] {});
    item.isHighlighted().set(true);
    MenuBarPopoverDismisser dismisser(ui);
    dismisser.dismiss();
    EXPECT_FALSE(item.isHighlighted().get());

    auto other = show(Text("other"), platform::Rect(0, 0, 100, 100));
    {
        auto w = show(Text("menu"), platform::Rect(0, 0, 100, 100));
        dismisser.bind(*w);
        EXPECT_EQ(dismisser.hostWindow(), w.get());
    }
    EXPECT_EQ(dismisser.hostWindow(), nullptr);
    item.isHighlighted().set(true);
    dismisser.dismiss();
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(item.isHighlighted().get());
}

TEST_F(MenuBarPopoverDismisserTest, PresentationTrackerReportsOnlyVisiblePresentationsOfItsWindow) {
    int presented = 0;
    MenuBarPresentationTracker tracker(ui, [&] { ++presented; });
    auto w = show(Text("menu"), platform::Rect(0, 0, 100, 100));
    auto other = show(Text("other"), platform::Rect(0, 0, 100, 100));
    tracker.observe(w.get());
    EXPECT_EQ(presented, 1);  // entering a visible window
    w->orderOut();
    EXPECT_EQ(presented, 1);
    w->makeKeyAndOrderFront();
    EXPECT_GE(presented, 2);
    const int before = presented;
    other->makeKeyAndOrderFront();
    EXPECT_EQ(presented, before);
    tracker.observe(nullptr);  // the content left its window
    w->makeKeyAndOrderFront();
    EXPECT_EQ(presented, before);
}

}  // namespace
}  // namespace dravel

namespace dravel {
namespace {

using namespace platform::ui;

class MenuBarRedrawTest : public dravel::testing::MenuBarTestBase {};

TEST_F(MenuBarRedrawTest, OneSettingChangeRedrawsOnlyTheWindowsThatShowIt) {
    DravelMenuBarScene scene(DravelMenuBarScene::Dependencies{ui, defaults, menuBarView(), coordinator, [] {},
                                                              std::string(kIssueReportPageAddress),
                                                              [] { return DeviceInfo::Snapshot{}; }});
    scene.toggleWindow();
    ui.flush();
    Renderer renderer(ui);
    renderer.displayIfNeeded();
    Window& label = scene.statusItem()->window();
    Window& window = *scene.menuBarWindow();

    settings.setClipboardContextEnabled(!settings.isClipboardContextEnabled().get());
    ui.flush();
    EXPECT_FALSE(label.needsDisplay());
    EXPECT_TRUE(window.needsDisplay());
    EXPECT_EQ(renderer.displayIfNeeded(), 1);

    settings.setGhostTextOpacity(0.42);  // shown by neither
    ui.flush();
    EXPECT_EQ(renderer.displayIfNeeded(), 0);

    settings.setGloballyEnabled(false);  // shown by both
    ui.flush();
    EXPECT_EQ(renderer.displayIfNeeded(), 2);
}

}  // namespace
}  // namespace dravel
