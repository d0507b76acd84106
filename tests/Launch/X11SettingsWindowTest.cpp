#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Dravel/app/AppDelegate.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/Window.h"

#include "tests/support/logging/TestLogging.h"

#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <filesystem>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

class X11SettingsWindowTest : public testing::X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        testing::bootstrapTestLoggingOnce();
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(),
                                                            world->clock(), world->runLoop(), defaults, loginItem,
                                                            world->services(::getpid())});
    }
    void TearDown() override {
        delegate.reset();
        X11DesktopFixture::TearDown();
    }
    Window* settingsWindow() { return delegate->environment().settingsCoordinator().window(); }
    std::optional<NodeRef> find(const Query& q) {
        Window* w = settingsWindow();
        return w ? inspect().find(*w, q) : std::nullopt;
    }
    Inspector inspect() { return Inspector(world->ui()); }

    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11SettingsWindowTest, ShowsAsARealWindowAndAnswersClicksAndTyping) {
    delegate->showSettingsWindow();
    ASSERT_TRUE(pump([&] { return settingsWindow() != nullptr; }));
    Window& window = *settingsWindow();
    x11::X11Window* x = shown(window);
    ASSERT_NE(x, nullptr);
    const xcb_window_t id = x->id();

    // Where the window says it is, and its title.
    EXPECT_EQ(probe->geometry(id), world->screens().pixelsFromFrame(window.contentRect()));
    EXPECT_EQ(probe->title(id), window.title());
    EXPECT_FALSE(window.title().empty());
    ASSERT_TRUE(pump([&] { return probe->inputFocus() == id; })) << "the key window has the keyboard";

    // What the server shows is what the renderer draws of the same tree.
    auto onScreen = probe->image(id);
    ASSERT_TRUE(onScreen);
    Renderer renderer(world->ui());
    auto drawn = renderer.drawWindow(window, 1, WindowFrame::byDesktop);
    ASSERT_TRUE(drawn);
    EXPECT_LT(testing::differingPixels(*onScreen, *drawn, 6), onScreen->width * onScreen->height / 200);
    const std::filesystem::path samples = DRAVEL_X11_SAMPLE_DIR;
    std::filesystem::create_directories(samples);
    (void)renderer.writePNG(*onScreen, samples / "settings-window-on-x11.png");

    // A click on a category of the sidebar opens its pane.
    auto general = find(Query::id("settings.category.general"));
    ASSERT_TRUE(general);
    const Point category = pixelCentre(general->screenFrame());
    probe->click(category.x, category.y);
    ASSERT_TRUE(pump([&] { return find(Query::id("settings.pane.general")).has_value(); }));
    ASSERT_TRUE(pump([&] { return probe->title(id) == window.title(); }));

    // A click into the search field and typed keys filter the sidebar.
    auto search = find(Query::id("settings.sidebar.search"));
    ASSERT_TRUE(search);
    const Point field = pixelCentre(search->screenFrame());
    probe->click(field.x, field.y);
    probe->type("Emoji");
    ASSERT_TRUE(pump([&] {
        auto typed = find(Query::id("settings.sidebar.search"));
        return typed && typed->text() == "Emoji";
    }));
    EXPECT_FALSE(find(Query::id("settings.sidebar.categories")));
    EXPECT_TRUE(find(Query::id("settings.sidebar.results")));
    // The filtered list reaches the screen too: the parts copied since the
    // first frame add up to what the renderer draws now.
    ASSERT_TRUE(pump([&] { return !window.needsDisplay(); }));
    auto filtered = probe->image(id);
    ASSERT_TRUE(filtered);
    auto redrawn = renderer.drawWindow(window, 1, WindowFrame::byDesktop);
    ASSERT_TRUE(redrawn);
    EXPECT_GT(testing::differingPixels(*filtered, *onScreen, 6), 0);
    EXPECT_LT(testing::differingPixels(*filtered, *redrawn, 6), filtered->width * filtered->height / 200);
    (void)renderer.writePNG(*filtered, samples / "settings-window-searched-on-x11.png");

    // The close button of the window manager's frame closes the window.
    probe->requestClose(id);
    ASSERT_TRUE(pump([&] { return settingsWindow() == nullptr || settingsWindow()->isClosed(); }));
    EXPECT_TRUE(pump([&] { return !probe->exists(id); }));
}

// The keyboard of the real desktop: after a click on a category, Ctrl+F
// and the keys typed next search from the home page, and Ctrl+A selects
// the words for the next ones to replace.
TEST_F(X11SettingsWindowTest, CtrlFSearchesAndCtrlASelectsFromTheRealKeyboard) {
    delegate->showSettingsWindow();
    ASSERT_TRUE(pump([&] { return settingsWindow() != nullptr; }));
    Window& window = *settingsWindow();
    x11::X11Window* x = shown(window);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(pump([&] { return probe->inputFocus() == x->id(); }));
    auto apps = find(Query::id("settings.category.apps"));
    ASSERT_TRUE(apps);
    const Point row = pixelCentre(apps->screenFrame());
    probe->click(row.x, row.y);
    ASSERT_TRUE(pump([&] { return find(Query::id("settings.pane.apps")).has_value(); }));
    auto chord = [&](std::uint32_t keysym) {
        probe->keyDown(XKB_KEY_Control_L);
        probe->key(keysym);
        probe->keyUp(XKB_KEY_Control_L);
    };
    auto searchText = [&] {
        auto field = find(Query::id("settings.home.search"));
        return field ? field->text() : std::string("<none>");
    };
    chord(XKB_KEY_f);
    ASSERT_TRUE(pump([&] { return find(Query::id("settings.pane.home")).has_value(); }));
    probe->type("emoji");
    ASSERT_TRUE(pump([&] { return searchText() == "emoji"; })) << searchText();
    chord(XKB_KEY_a);
    probe->type("tone");
    ASSERT_TRUE(pump([&] { return searchText() == "tone"; })) << searchText();
}

}  // namespace
}  // namespace dravel
