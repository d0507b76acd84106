#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/ui/settings/SettingsContainerView.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsNavigationModel.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowChrome.h"
#include "Platform/ui/WindowInput.h"

#include "tests/support/logging/TestLogging.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dravel::testing::bootstrapTestLoggingOnce();
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(), clock,
                                                            runLoop, defaults, loginItem, world.services(4242)});
    }
    void TearDown() override {
        delegate.reset();
        ui.flush();
    }
    SettingsCoordinator& coordinator() { return delegate->environment().settingsCoordinator(); }
    Window& window() { return *coordinator().window(); }
    std::optional<NodeRef> find(const Query& q) { return inspect.find(window(), q); }
    NodeRef must(const Query& q) { return platform::ui::testing::mustFind(inspect, window(), q); }
    SettingsNavigationModel& navigation() {
        // The container's model, reached through a category row's selection.
        return *navigationModel;
    }
    // A click on the category's row of the sidebar.
    InteractionResult pick(SettingsCategory c) {
        return must(Query::id("settings.category." + std::string(rawValue(c)))).click();
    }
    void open() {
        delegate->showSettingsWindow();
        ui.flush();
    }
    bool highlighted(SettingsItem item) {
        auto h = find(Query::id(settingsItemHighlightIdentifier(item)));
        return h && h->opacity() > 0.5;
    }

    sim::SimWorld world;
    ManualClock& clock = world.manualClock();
    RunLoop& runLoop = world.runLoop();
    UIRuntime& ui = world.ui();
    Inspector inspect{ui};
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
    SettingsNavigationModel* navigationModel = nullptr;
};

TEST_F(SettingsWindowTest, MenuBarCommandAndReopenShowOneWindowAndSwitchThePolicy) {
    auto& activation = delegate->environment().applicationActivation();
    EXPECT_EQ(coordinator().window(), nullptr);
    ASSERT_TRUE(delegate->menuBarScene().performKeyEquivalent(",", DravelMenuBarScene::commandModifier));
    ui.flush();
    ASSERT_NE(coordinator().window(), nullptr);
    Window* first = coordinator().window();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->title(), "Dravel Settings");
    EXPECT_EQ(activation.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(first->frame().size, (Size{1060, 720 + Window::titleBarHeight}));

    first->miniaturize();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(coordinator().window(), first);
    EXPECT_TRUE(first->isVisible());

    first->setFrame(Rect(10, 10, 100, 100));
    EXPECT_EQ(first->frame().size, (Size{900, 560}));
    first->close();
    ui.flush();
    EXPECT_EQ(coordinator().window(), nullptr);
    EXPECT_EQ(activation.activationPolicy(), ActivationPolicy::accessory);
    open();
    EXPECT_EQ(window().frame(), Rect(10, 10, 900, 560));
}

TEST_F(SettingsWindowTest, EveryCategoryOpensFromTheSidebarAndIsRemembered) {
    open();
    for (auto c : kAllSettingsCategories) {
        ASSERT_TRUE(pick(c)) << title(c);
        EXPECT_TRUE(find(Query::id("settings.pane." + std::string(rawValue(c))))) << title(c);
        EXPECT_EQ(window().title(), SettingsContainerView::navigationTitle(c));
        // Home is the first selection, which is no change and stores nothing.
        if (c != SettingsCategory::home) {
            EXPECT_EQ(defaults.string(SettingsContainerView::selectedCategoryKey), std::string(rawValue(c)));
        }
    }
    window().close();
    ui.flush();
    defaults.setString(SettingsContainerView::selectedCategoryKey, "advanced");
    open();
    EXPECT_TRUE(find(Query::id("settings.pane.context")));
    EXPECT_EQ(defaults.string(SettingsContainerView::selectedCategoryKey), "context");
}

// Every item of the catalogue is found from the sidebar and its row (where
// its pane is part of this build) is highlighted, then the highlight ends.
TEST_F(SettingsWindowTest, SidebarSearchOpensEveryItemsPaneAndHighlightsItsRow) {
    open();
    const std::set<SettingsCategory> builtPanes{SettingsCategory::general, SettingsCategory::appearance,
                                                SettingsCategory::apps, SettingsCategory::emoji,
                                                SettingsCategory::context, SettingsCategory::permissions,
                                                SettingsCategory::performance, SettingsCategory::about};
    for (SettingsItem item : allSettingsItems()) {
        auto field = must(Query::id("settings.sidebar.search"));
        ASSERT_TRUE(field.clear());
        ASSERT_TRUE(field.type(std::string(title(item))));
        ASSERT_TRUE(field.submit());
        EXPECT_TRUE(find(Query::id("settings.pane." + std::string(rawValue(category(item)))))) << title(item);
        if (builtPanes.contains(category(item))) { EXPECT_TRUE(highlighted(item)) << title(item); }
        EXPECT_EQ(must(Query::id("settings.sidebar.search")).text(), "");
    }
    ASSERT_TRUE(must(Query::id("settings.sidebar.search")).type("Reset All"));
    ASSERT_TRUE(must(Query::id("settings.sidebar.result.resetAllSettings")).click());
    EXPECT_TRUE(highlighted(SettingsItem::resetAllSettings));
    ui.advance(std::chrono::milliseconds(2300));
    EXPECT_TRUE(highlighted(SettingsItem::resetAllSettings));
    ui.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(highlighted(SettingsItem::resetAllSettings));
}

// The sidebar's results follow the window's locale as it changes: a Turkish
// dotless "ı" finds the title that begins with "I" only in Turkish.
TEST_F(SettingsWindowTest, SidebarSearchFollowsTheLocale) {
    open();
    ASSERT_TRUE(must(Query::id("settings.sidebar.search")).type("\u0131nline mac"));
    EXPECT_FALSE(find(Query::id("settings.sidebar.result.inlineMacros")));
    EnvironmentValues turkish = ui.environment();
    turkish.locale = "tr_TR";
    ui.setEnvironment(turkish);
    ui.flush();
    EXPECT_TRUE(find(Query::id("settings.sidebar.result.inlineMacros")));
}

TEST_F(SettingsWindowTest, CommandFReturnsHomeAndFocusesTheSearchField) {
    open();
    ASSERT_TRUE(pick(SettingsCategory::apps));
    ASSERT_TRUE(performKeyEquivalent(window(), "f", KeyModifier::command));
    ui.flush();
    EXPECT_TRUE(find(Query::id("settings.pane.home")));
    EXPECT_EQ(KeyboardFocus::of(window()).focusedIdentifier(), std::string("settings.home.search"));
}

// By the keyboard, as a person uses the window: a click on a category of
// the sidebar, Ctrl+F, and the words typed next land in the home page's
// search field (not in the sidebar's list, which had the focus); Ctrl+A
// there selects them for the next words to replace.
TEST_F(SettingsWindowTest, CtrlFThenTypingSearchesAndCtrlASelectsTheQuery) {
    open();
    WindowInput input(window());
    const double bar = WindowChrome::titleBarHeight(window());
    const Rect row = must(Query::id("settings.category.apps")).frame();
    input.pointerPressed(Point{row.midX(), row.midY() + bar});
    input.pointerReleased(Point{row.midX(), row.midY() + bar});
    ui.flush();
    ASSERT_TRUE(find(Query::id("settings.pane.apps")));
    auto key = [&](const std::string& text, unsigned modifiers = 0) {
        const bool used = input.keyPressed(KeyPress{KeyPress::Special::none, modifiers ? std::string() : text, text,
                                                    modifiers});
        ui.flush();
        return used;
    };
    ASSERT_TRUE(key("f", KeyModifier::command));
    ASSERT_TRUE(find(Query::id("settings.pane.home")));
    for (char c : std::string("emoji")) key(std::string(1, c));
    const NodeRef search = must(Query::id("settings.home.search"));
    EXPECT_EQ(search.text(), "emoji");
    EXPECT_TRUE(find(Query::id("settings.pane.home"))) << "typing stayed on the home page";

    ASSERT_TRUE(key("a", KeyModifier::command));
    for (char c : std::string("tone")) key(std::string(1, c));
    EXPECT_EQ(must(Query::id("settings.home.search")).text(), "tone");
    ASSERT_TRUE(key("a", KeyModifier::command));
    input.keyPressed(KeyPress{KeyPress::Special::backspace});
    ui.flush();
    EXPECT_EQ(must(Query::id("settings.home.search")).text(), "");
}

TEST_F(SettingsWindowTest, AttentionDotsFollowPermissionsAndTheEngine) {
    world.permissions().setAccessibility(false);
    open();
    EXPECT_TRUE(find(Query::id("settings.attention.permissions")));
    world.permissions().setAccessibility(true);
    delegate->environment().permissionManager().refresh();
    ui.flush();
    EXPECT_FALSE(find(Query::id("settings.attention.permissions")));
    EXPECT_EQ(must(Query::id("settings.home.card.permissions")).accessibilityLabel(), "Permissions: all set");
}

TEST_F(SettingsWindowTest, GeneralTogglesChangeTheirSettings) {
    open();
    ASSERT_TRUE(pick(SettingsCategory::general));
    auto& settings = delegate->environment().suggestionSettings();
    struct Case { const char* title; std::function<bool()> read; };
    const std::vector<Case> cases{
        {"Enable Globally", [&] { return settings.isGloballyEnabled().get(); }},
        {"Include Clipboard Context", [&] { return settings.isClipboardContextEnabled().get(); }},
        {"Include App Context", [&] { return settings.isSurfaceContextEnabled().get(); }},
        {"Predict Ahead While Typing", [&] { return settings.predictAheadWhileTyping().get(); }},
        {"Suggest While Typing a Word", [&] { return settings.suggestWithinWords().get(); }},
        {"Show Following Words", [&] { return settings.showFollowingWords().get(); }},
        {"Allow Multi-line Suggestions", [&] { return settings.isMultiLineEnabled().get(); }},
        {"Inline Macros", [&] { return settings.isMacroExpansionEnabled().get(); }},
    };
    for (const auto& c : cases) {
        auto toggle = must(Query{.text = std::string(c.title), .role = Role::switchControl});
        const bool before = c.read();
        ASSERT_TRUE(toggle.toggle()) << c.title;
        EXPECT_EQ(c.read(), !before) << c.title;
        EXPECT_EQ(must(Query{.text = std::string(c.title), .role = Role::switchControl}).isOn(), !before) << c.title;
    }
    auto login = must(Query{.text = std::string("Open at Login"), .role = Role::switchControl});
    const bool registered = loginItem.isRegistered();
    ASSERT_TRUE(login.toggle());
    EXPECT_EQ(loginItem.isRegistered(), !registered);
}

TEST_F(SettingsWindowTest, ResetConfirmationNamesTheKeyAndResets) {
    open();
    ASSERT_TRUE(pick(SettingsCategory::general));
    auto& settings = delegate->environment().suggestionSettings();
    settings.setMultiLineEnabled(true);
    ASSERT_TRUE(must(Query::withText("Reset All Settings\u2026")).click());
    auto message = inspect.find(Query::id(dialogMessageIdentifier));
    ASSERT_TRUE(message);
    EXPECT_NE(message->text().find("endpoint API key"), std::string::npos);
    auto buttons = inspect.findAll(Query::withText("Reset All Settings"));
    ASSERT_FALSE(buttons.empty());
    ASSERT_TRUE(buttons.back().click());
    ui.flush();
    EXPECT_FALSE(settings.isMultiLineEnabled().get());
}

TEST_F(SettingsWindowTest, PanesRenderInLightAndDark) {
    open();
    Renderer renderer(ui);
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (auto c : {SettingsCategory::home, SettingsCategory::general}) {
            ASSERT_TRUE(pick(c));
            ui.flush();
            auto bitmap = renderer.drawWindow(window());
            ASSERT_TRUE(bitmap);
            const auto name = "settings-" + std::string(rawValue(c)) +
                              (scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
            ASSERT_TRUE(renderer.writePNG(*bitmap, dir / name));
        }
    }
}

}  // namespace
}  // namespace dravel
