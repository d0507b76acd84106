// Dravel's own windows on a real desktop, as a person meets them: a private
// X server with the accessibility bus and Openbox as the window manager, the
// application's windows shown by the X11 world, and a person's keys and
// clicks sent through XTest. The onboarding goes through by keyboard alone
// and by mouse alone; every window the program maps says whose it is and
// is framed by the manager; the menu-bar window goes when the person turns
// elsewhere; a click on one control changes no other setting.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/app/menubar/DravelMenuBarScene.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"
#include "Dravel/onboarding/ui/WelcomeKeybindStepView.h"
#include "Dravel/onboarding/ui/WelcomePersonalizeStepView.h"
#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/HomePaneView.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/SettingsSidebarView.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/X11World.h"

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/logging/TestLogging.h"
#include "tests/support/runloop/RealTimePump.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;
namespace fs = std::filesystem;
namespace ui = platform::ui;

constexpr std::uint32_t kReturnKeysym = 0xff0d, kSpaceKeysym = 0x20, kControlKeysym = 0xffe3;

class X11DravelWindowsTest : public testing::AccessibleDesktopTest {
protected:
    static void SetUpTestSuite() {
        // The window manager a person's desktop runs, for the whole suite.
        ProcessRequest request;
        request.executable = "/usr/bin/openbox";
        request.arguments = {"--sm-disable"};
        auto started = testing::AccessibleDesktop::shared().launcher().launch(std::move(request), {});
        if (started) windowManager() = *started;
    }
    static void TearDownTestSuite() {
        if (windowManager()) {
            windowManager()->terminate();
            windowManager()->waitUntilExit();
            windowManager().reset();
        }
    }
    static std::shared_ptr<RunningProcess>& windowManager() {
        static std::shared_ptr<RunningProcess> process;
        return process;
    }

    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(windowManager()) << "Openbox did not start";
        testing::bootstrapTestLoggingOnce();
        probe = std::make_unique<testing::XProbe>();
        ASSERT_TRUE(probe->connected());
        // The manager announces itself on the root window once it runs.
        ASSERT_TRUE(probe->waitUntil([&] { return !probe->words(probe->root(), "_NET_SUPPORTING_WM_CHECK").empty(); }));
        auto opened = x11::X11World::open({.clock = sim::SimWorld::ClockKind::manual,
                                           .keychain = sim::SimWorld::KeychainKind::inMemory});
        ASSERT_TRUE(opened) << opened.error();
        world = std::move(*opened);
        home = fs::temp_directory_path() / ("dravel-windows-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        // The quick template's model is there already: choosing it fetches nothing.
        const fs::path models = home / ".local" / "share" / "Dravel" / "LlamaRuntime";
        fs::create_directories(models);
        fs::copy_file(DRAVEL_ENGINES_TINY_MODEL_PATH, models / std::string(modelFilename(OnboardingTemplate::quick)));
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {{"HOME", home.string()}}),
                                                            BundleInfo::main(), world->clock(), world->runLoop(),
                                                            defaults, loginItem, world->services(::getpid())});
    }
    void TearDown() override {
        delegate.reset();
        world.reset();
        probe.reset();
        if (!home.empty()) fs::remove_all(home);
    }

    bool pump(const std::function<bool()>& done) {
        return testing::pumpUntil(world->runLoop(), world->manualClock(), done, std::chrono::seconds(10));
    }
    x11::X11Window* shown(Window& window) {
        x11::X11Window* x = nullptr;
        pump([&] {
            x = world->windows().find(window);
            return x && x->isViewable() && !window.needsDisplay() && probe->isViewable(x->id());
        });
        return x;
    }
    Inspector inspect() { return Inspector(world->ui()); }
    std::optional<NodeRef> find(const Window& w, const Query& q) { return inspect().find(w, q); }
    // The centre of a node, in root pixels, once it shows and stands still.
    Point centreOf(const Window& w, const Query& q) {
        std::optional<Rect> last;
        Point centre;
        pump([&] {
            auto n = find(w, q);
            if (!n || n->isHidden() || n->opacity() < 1) return false;
            const Rect now = world->screens().pixelsFromFrame(n->screenFrame());
            const bool still = last && *last == now;
            last = now;
            centre = {now.midX(), now.midY()};
            return still;
        });
        return centre;
    }
    void clickOn(const Window& w, const Query& q) {
        reveal(w, q);
        const Point p = centreOf(w, q);
        probe->click(p.x, p.y);
    }
    // Turns the wheel over the window until what `q` finds lies within it.
    void reveal(const Window& w, const Query& q) {
        pump([&] { return find(w, q).has_value(); });
        for (int notch = 0; notch < 30; ++notch) {
            auto n = find(w, q);
            if (!n) return;
            const Rect f = n->screenFrame();
            const Rect content = w.contentRect();
            if (f.minY() >= content.minY() && f.maxY() <= content.maxY()) return;
            const Point at = world->screens().pixelsFromFrame(f).origin;
            const Rect inside = world->screens().pixelsFromFrame(content);
            probe->wheel(std::clamp(at.x, inside.minX() + 1, inside.maxX() - 1), inside.midY(),
                         f.minY() < content.minY() ? 5 : 4, 1);
            idle(std::chrono::milliseconds(100));
        }
    }
    // Lets the program run for a while of real time.
    void idle(Duration span) {
        const auto end = std::chrono::steady_clock::now() + span;
        pump([&] { return std::chrono::steady_clock::now() >= end; });
    }
    std::string focusedIdentifier(Window& w) {
        x11::X11Window* x = world->windows().find(w);
        const auto focused = x ? x->input().focusedControl() : std::nullopt;
        const Node* n = focused && w.host() ? w.host()->node(*focused) : nullptr;
        return n ? n->identifier() : std::string();
    }
    // Presses Tab until the control `identifier` has the focus; every
    // control passed on the way is kept in `visited`.
    bool tabTo(Window& w, const std::string& identifier, std::vector<std::string>* visited = nullptr) {
        (void)centreOf(w, Query::id(identifier));
        for (int i = 0; i < 60; ++i) {
            if (focusedIdentifier(w) == identifier) return true;
            const auto before = world->windows().find(w)->input().focusedControl();
            probe->key(testing::kTabKeysym);
            pump([&] { return world->windows().find(w)->input().focusedControl() != before; });
            if (visited) visited->push_back(focusedIdentifier(w));
        }
        return false;
    }
    WelcomeCoordinator& welcome() { return delegate->environment().welcomeCoordinator(); }
    bool reaches(WelcomeStep step) {
        return pump([&] { return welcome().flow() && welcome().flow()->step() == step; });
    }
    Window& welcomeWindow() {
        welcome().showWelcome();
        EXPECT_TRUE(pump([&] { return welcome().welcomeWindow() != nullptr; }));
        Window& w = *welcome().welcomeWindow();
        EXPECT_NE(shown(w), nullptr);
        return w;
    }
    // What the window manager made of a window: its frame's extents.
    std::vector<std::uint32_t> frameExtents(xcb_window_t id) {
        std::vector<std::uint32_t> extents;
        probe->waitUntil([&] { return (extents = probe->words(id, "_NET_FRAME_EXTENTS")).size() == 4; });
        return extents;
    }

    // The settings whose stored values differ between two snapshots.
    static std::vector<std::string> changedSettings(const InMemoryDefaults::Values& before,
                                                    const InMemoryDefaults::Values& after) {
        std::vector<std::string> changed;
        for (const auto& [key, value] : after)
            if (!before.contains(key) || !(before.at(key) == value)) changed.push_back(key);
        for (const auto& [key, value] : before)
            if (!after.contains(key)) changed.push_back(key);
        return changed;
    }
    bool clipboardContext() { return delegate->environment().suggestionSettings().isClipboardContextEnabled().get(); }
    // What the person's `act` changed, once what it set in motion settled.
    std::vector<std::string> settingsChangedBy(const std::function<void()>& act) {
        const InMemoryDefaults::Values before = defaults.snapshot();
        act();
        idle(std::chrono::milliseconds(400));
        // Which pane the settings window shows is where the person went, no setting.
        auto changed = changedSettings(before, defaults.snapshot());
        std::erase(changed, std::string("dravelSettingsSelectedCategoryV2"));
        return changed;
    }

    std::unique_ptr<testing::XProbe> probe;
    std::unique_ptr<x11::X11World> world;
    fs::path home;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

const std::string kContinue = WelcomeNavigation::continueIdentifier;

TEST_F(X11DravelWindowsTest, TheOnboardingGoesThroughByKeyboardAlone) {
    Window& w = welcomeWindow();
    const xcb_window_t id = world->windows().find(w)->id();
    EXPECT_EQ(probe->title(id), "Welcome to Dravel");
    const auto extents = frameExtents(id);
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_GT(extents[2], 0u) << "the manager's title bar";
    ASSERT_TRUE(pump([&] { return probe->inputFocus() == id; })) << "the window has the keyboard";

    ASSERT_TRUE(tabTo(w, WelcomeStepContent::getStartedIdentifier));
    probe->key(kReturnKeysym);
    ASSERT_TRUE(reaches(WelcomeStep::permissions));

    ASSERT_TRUE(tabTo(w, kContinue));
    probe->key(kSpaceKeysym);
    ASSERT_TRUE(reaches(WelcomeStep::templateStep));

    // A card chosen and its list opened by Tab and Space.
    const std::string quick = TemplateCard::identifier(OnboardingTemplate::quick);
    std::vector<std::string> visited;
    ASSERT_TRUE(tabTo(w, quick + ".choose", &visited));
    probe->key(kSpaceKeysym);
    ASSERT_TRUE(pump([&] { return find(w, Query::id(quick + ".checkmark")).has_value(); }));
    ASSERT_TRUE(tabTo(w, quick + ".features"));
    probe->key(kSpaceKeysym);
    ASSERT_TRUE(pump([&] { return find(w, Query::withText("Hide details")).has_value(); }));
    ASSERT_TRUE(pump([&] { return find(w, Query::id(kContinue)) && find(w, Query::id(kContinue))->isEnabled(); }));
    ASSERT_TRUE(tabTo(w, kContinue));
    probe->key(kReturnKeysym);
    ASSERT_TRUE(reaches(WelcomeStep::personalize));

    // The name field takes typing once Tab reaches it.
    ASSERT_TRUE(tabTo(w, WelcomePersonalizeStepView::nameFieldIdentifier));
    probe->type("Ada");
    SuggestionSettingsModel& settings = delegate->environment().suggestionSettings();
    ASSERT_TRUE(pump([&] { return settings.userName().get() == "Ada"; })) << settings.userName().get();
    ASSERT_TRUE(tabTo(w, kContinue));
    probe->key(kReturnKeysym);
    ASSERT_TRUE(reaches(WelcomeStep::keybind));

    // The first Tab of the new page starts at its first control.
    {
        const std::string change = WelcomeKeybindStepView::rowIdentifier(ShortcutAction::acceptWord) + ".change";
        std::vector<std::string> stops;
        ASSERT_TRUE(tabTo(w, change, &stops));
        EXPECT_LE(stops.size(), 2u) << "the Tab ring began in the middle of the page";
        // Space starts the key recorder; the keys pressed next are the new shortcut.
        probe->key(kSpaceKeysym);
        ASSERT_TRUE(pump([&] { return !find(w, Query::id(change)).has_value(); })) << "no key recorder";
        const auto changed = settingsChangedBy([&] {
            probe->keyDown(kControlKeysym);
            probe->key('j');
            probe->keyUp(kControlKeysym);
            ASSERT_TRUE(pump([&] { return find(w, Query::id(change)).has_value(); })) << "the recorder took no key";
        });
        EXPECT_NE(std::find(changed.begin(), changed.end(), "dravelAcceptanceKeyCode"), changed.end());
        EXPECT_EQ(std::find(changed.begin(), changed.end(), "dravelFullAcceptanceKeyCode"), changed.end());
    }
    ASSERT_TRUE(tabTo(w, kContinue));
    probe->key(kReturnKeysym);
    ASSERT_TRUE(reaches(WelcomeStep::done));

    ASSERT_TRUE(tabTo(w, DoneStepContent::finishIdentifier));
    probe->key(kReturnKeysym);
    ASSERT_TRUE(pump([&] { return welcome().welcomeWindow() == nullptr; }));
    EXPECT_TRUE(OnboardingProgress::isCompleted(OnboardingProgress::completedVersion(defaults)));
    EXPECT_FALSE(probe->exists(id));
}

TEST_F(X11DravelWindowsTest, TheOnboardingGoesThroughByMouseAlone) {
    Window& w = welcomeWindow();
    clickOn(w, Query::id(WelcomeStepContent::getStartedIdentifier));
    ASSERT_TRUE(reaches(WelcomeStep::permissions));
    clickOn(w, Query::id(kContinue));
    ASSERT_TRUE(reaches(WelcomeStep::templateStep));

    const std::string quick = TemplateCard::identifier(OnboardingTemplate::quick);
    const std::string everyday = TemplateCard::identifier(OnboardingTemplate::everyday);
    clickOn(w, Query::id(quick + ".features"));
    ASSERT_TRUE(pump([&] { return find(w, Query::withText("Hide details")).has_value(); }));
    clickOn(w, Query::id(quick + ".choose"));
    ASSERT_TRUE(pump([&] { return find(w, Query::id(quick + ".checkmark")).has_value(); }));
    EXPECT_FALSE(find(w, Query::id(everyday + ".checkmark")));
    ASSERT_TRUE(pump([&] { return find(w, Query::id(kContinue)) && find(w, Query::id(kContinue))->isEnabled(); }));
    clickOn(w, Query::id(kContinue));
    ASSERT_TRUE(reaches(WelcomeStep::personalize));

    // A click puts the keyboard in the name field.
    clickOn(w, Query::id(WelcomePersonalizeStepView::nameFieldIdentifier));
    ASSERT_TRUE(pump([&] { return focusedIdentifier(w) == WelcomePersonalizeStepView::nameFieldIdentifier; }));
    clickOn(w, Query::id(kContinue));
    ASSERT_TRUE(reaches(WelcomeStep::keybind));

    const std::string change = WelcomeKeybindStepView::rowIdentifier(ShortcutAction::acceptWord) + ".change";
    clickOn(w, Query::id(change));
    ASSERT_TRUE(pump([&] { return !find(w, Query::id(change)).has_value(); })) << "the key recorder took its place";
    clickOn(w, Query::id(kContinue));
    ASSERT_TRUE(reaches(WelcomeStep::done));

    clickOn(w, Query::id(DoneStepContent::finishIdentifier));
    ASSERT_TRUE(pump([&] { return welcome().welcomeWindow() == nullptr; }));
    EXPECT_TRUE(OnboardingProgress::isCompleted(OnboardingProgress::completedVersion(defaults)));
}

TEST_F(X11DravelWindowsTest, EveryWindowTheProgramMapsHasATitleAndAFrameRequest) {
    Window& welcomeW = welcomeWindow();
    delegate->showSettingsWindow();
    ASSERT_TRUE(pump([&] { return delegate->environment().settingsCoordinator().window() != nullptr; }));
    Window& settingsW = *delegate->environment().settingsCoordinator().window();
    ASSERT_NE(shown(settingsW), nullptr);
    // A sheet: the confirmation of resetting every setting.
    clickOn(settingsW, Query::id("settings.category.general"));
    clickOn(settingsW, Query::withText("Reset All Settings\u2026"));
    Window* sheet = nullptr;
    ASSERT_TRUE(pump([&] {
        for (Window* s : world->ui().windows().all())
            if (s->sheetParent() == &settingsW && s->isVisible()) sheet = s;
        return sheet && shown(*sheet);
    }));
    // The menu-bar window.
    delegate->menuBarScene().toggleWindow();
    ASSERT_TRUE(pump([&] { return delegate->menuBarScene().menuBarWindow() != nullptr; }));
    ASSERT_NE(shown(*delegate->menuBarScene().menuBarWindow()), nullptr);
    (void)welcomeW;

    int checked = 0;
    for (Window* window : world->ui().windows().all()) {
        x11::X11Window* x = world->windows().find(*window);
        if (!x || !window->isVisible() || !probe->isViewable(x->id())) continue;
        ++checked;
        SCOPED_TRACE(window->title());
        EXPECT_FALSE(probe->title(x->id()).empty()) << "every window says whose it is";
        if (probe->isOverrideRedirect(x->id())) continue;
        const auto motif = probe->words(x->id(), "_MOTIF_WM_HINTS");
        ASSERT_EQ(motif.size(), 5u);
        if (window->styleMask() & WindowStyle::titled) {
            EXPECT_NE(motif[2], 0u) << "the manager draws its frame";
            const auto extents = frameExtents(x->id());
            ASSERT_EQ(extents.size(), 4u);
            EXPECT_GT(extents[2], 0u);
        } else {
            EXPECT_EQ(motif[2], 0u) << "a popover goes undecorated";
        }
    }
    EXPECT_GE(checked, 4);
    const xcb_window_t sheetId = world->windows().find(*sheet)->id();
    EXPECT_EQ(probe->words(sheetId, "WM_TRANSIENT_FOR"),
              std::vector<std::uint32_t>{world->windows().find(settingsW)->id()});
    EXPECT_EQ(probe->title(sheetId), probe->title(world->windows().find(settingsW)->id()));
    EXPECT_EQ(probe->title(world->windows().find(settingsW)->id()), "General \u2014 Dravel Settings");
}

TEST_F(X11DravelWindowsTest, TheMenuBarWindowGoesWhenThePersonTurnsElsewhere) {
    DravelMenuBarScene& scene = delegate->menuBarScene();
    x11::StatusNotifierItem* item = world->statusItem();
    ASSERT_NE(item, nullptr);
    const xcb_window_t elsewhere = probe->createWindow(Rect(40, 500, 200, 150));
    auto open = [&] {
        if (!scene.menuBarWindow() || !scene.menuBarWindow()->isVisible()) {
            ASSERT_TRUE(item->showMenu());
        }
        ASSERT_TRUE(pump([&] { return scene.menuBarWindow() && scene.menuBarWindow()->isVisible(); }));
        ASSERT_NE(shown(*scene.menuBarWindow()), nullptr);
        ASSERT_TRUE(pump([&] { return probe->inputFocus() == world->windows().find(*scene.menuBarWindow())->id(); }));
    };
    auto closed = [&] {
        return pump([&] {
            x11::X11Window* x = scene.menuBarWindow() ? world->windows().find(*scene.menuBarWindow()) : nullptr;
            return !scene.menuBarWindow()->isVisible() && (!x || !probe->isViewable(x->id()));
        });
    };

    // Without a status area it opens where the pointer is, its top right
    // corner there.
    probe->moveTo(700, 300);
    probe->sync();
    open();
    const Rect pixels = *probe->geometry(world->windows().find(*scene.menuBarWindow())->id());
    EXPECT_EQ(pixels.maxX(), 700);
    EXPECT_EQ(pixels.minY(), 300);

    probe->key(testing::kEscapeKeysym);
    EXPECT_TRUE(closed()) << "Escape";
    open();
    probe->click(140, 575);
    EXPECT_TRUE(closed()) << "a click outside";
    // (A click on the status icon right after a click outside is that same
    // click: the command waits a moment, as a person would.)
    idle(DravelMenuBarScene::sameClickWindow * 2);
    open();
    probe->focus(elsewhere);
    EXPECT_TRUE(closed()) << "the keyboard elsewhere";
    open();
    ASSERT_TRUE(item->showMenu());
    EXPECT_TRUE(closed()) << "the menu command again";

    // Its Settings button opens the settings window and sends it away; it
    // opens again afterwards.
    idle(DravelMenuBarScene::sameClickWindow * 2);
    open();
    clickOn(*scene.menuBarWindow(), Query::withText("Settings"));
    EXPECT_TRUE(closed()) << "Settings";
    ASSERT_TRUE(pump([&] { return delegate->environment().settingsCoordinator().window() != nullptr; }));
    ASSERT_NE(shown(*delegate->environment().settingsCoordinator().window()), nullptr);
    idle(DravelMenuBarScene::sameClickWindow * 2);
    open();
}

TEST_F(X11DravelWindowsTest, AWindowThatFitsItsContentKeepsItsTopLeftUnderTheManager) {
    Published<double> height{300.0};
    Window w(world->ui(), WindowConfig{.title = "Fitting",
                                       .style = WindowStyle::titled | WindowStyle::closable,
                                       .contentRect = Rect(300, 200, 320, 300),
                                       .fitsContentHeight = true});
    w.setContent(View("Fitting", [&](ViewContext& ctx) {
        return Rectangle().fill(ui::Paint(ui::Color::gray())).frame(320, ctx.read(height));
    }));
    w.makeKeyAndOrderFront();
    x11::X11Window* x = shown(w);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(frameExtents(x->id()).size(), 4u);
    const Rect before = *probe->geometry(x->id());
    for (double next : {360.0, 240.0}) {
        height.set(next);
        const double pixels = next * world->screens().scale();
        EXPECT_TRUE(pump([&] {
            auto g = probe->geometry(x->id());
            return g && g->height() == pixels && g->minY() == before.minY() && g->minX() == before.minX();
        })) << next;
    }
}

// Each control of the General pane and the menu-bar window, clicked, and the
// settings before and after: only the setting the control shows changed.
TEST_F(X11DravelWindowsTest, AClickOnOneControlChangesNoOtherSetting) {
    delegate->showSettingsWindow();
    ASSERT_TRUE(pump([&] { return delegate->environment().settingsCoordinator().window() != nullptr; }));
    Window& settingsW = *delegate->environment().settingsCoordinator().window();
    ASSERT_NE(shown(settingsW), nullptr);
    clickOn(settingsW, Query::id("settings.category.general"));
    ASSERT_TRUE(pump([&] { return find(settingsW, Query::id("settings.pane.general")).has_value(); }));

    struct Case {
        const char* toggle;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"Enable Globally", "dravelGloballyEnabled"},
        {"Include Clipboard Context", "dravelClipboardContextEnabled"},
        {"Include App Context", "dravelSurfaceContextEnabled"},
        {"Predict Ahead While Typing", "dravelPredictAheadWhileTyping"},
        {"Allow Multi-line Suggestions", "dravelMultiLineEnabled"},
        {"Inline Macros", "dravelMacroExpansionEnabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle);
        auto toggle = find(settingsW, Query{.text = c.toggle, .kind = NodeKind::toggle});
        ASSERT_TRUE(toggle);
        // On the switch itself, scrolled into view by the pane if need be.
        reveal(settingsW, Query{.text = c.toggle, .kind = NodeKind::toggle});
        const InMemoryDefaults::Values before = defaults.snapshot();
        const Point at = centreOf(settingsW, Query{.text = c.toggle, .kind = NodeKind::toggle});
        probe->click(at.x, at.y);
        ASSERT_TRUE(pump([&] { return defaults.snapshot() != before; }));
        idle(std::chrono::milliseconds(300));  // anything else the click sets in motion
        EXPECT_EQ(changedSettings(before, defaults.snapshot()), std::vector<std::string>{c.key});
    }
}

// The onboarding's template cards: opening a card's list of what it
// includes changes nothing; choosing the Quick card writes only what its plan
// names, and leaves the clipboard out.
TEST_F(X11DravelWindowsTest, TheTemplateCardsChangeOnlyWhatTheChosenPlanNames) {
    Window& w = welcomeWindow();
    clickOn(w, Query::id(WelcomeStepContent::getStartedIdentifier));
    ASSERT_TRUE(reaches(WelcomeStep::permissions));
    clickOn(w, Query::id(kContinue));
    ASSERT_TRUE(reaches(WelcomeStep::templateStep));

    for (OnboardingTemplate t : {OnboardingTemplate::quick, OnboardingTemplate::everyday, OnboardingTemplate::custom}) {
        const std::string features = TemplateCard::identifier(t) + ".features";
        if (!find(w, Query::id(features))) continue;
        SCOPED_TRACE(features);
        for (int open = 0; open < 2; ++open)  // opened, and closed again
            EXPECT_EQ(settingsChangedBy([&] { clickOn(w, Query::id(features)); }), std::vector<std::string>{});
    }
    EXPECT_EQ(settingsChangedBy([&] {
                  // Keys on no control: the template step's own focus ring, and Escape.
                  probe->key(testing::kEscapeKeysym);
              }),
              std::vector<std::string>{});

    const std::string quick = TemplateCard::identifier(OnboardingTemplate::quick);
    const std::vector<std::string> changed = settingsChangedBy([&] {
        clickOn(w, Query::id(quick + ".choose"));
        ASSERT_TRUE(pump([&] { return find(w, Query::id(quick + ".checkmark")).has_value(); }));
    });
    const std::vector<std::string> planned = {
        "dravelSelectedEngine",   "dravelSelectedWordCountPreset", "dravelUsingCustomWordCountRange",
        "dravelCustomWordCountLowWords", "dravelCustomWordCountHighWords", "dravelFastModeEnabled",
        "dravelMultiLineEnabled", "dravelClipboardContextEnabled", "dravelSelectedModelFilename"};
    for (const auto& key : changed)
        EXPECT_NE(std::find(planned.begin(), planned.end(), key), planned.end()) << key << " is no part of the plan";
    EXPECT_FALSE(clipboardContext());
}

// The settings search: typing in either search field (spaces included),
// Return, Escape and a click on a result move through the window and
// change no setting.
TEST_F(X11DravelWindowsTest, TheSettingsSearchChangesNoSetting) {
    delegate->showSettingsWindow();
    ASSERT_TRUE(pump([&] { return delegate->environment().settingsCoordinator().window() != nullptr; }));
    Window& w = *delegate->environment().settingsCoordinator().window();
    ASSERT_NE(shown(w), nullptr);
    // A toggle clicked first holds the window's focus (without a ring) until
    // the search field takes it.
    clickOn(w, Query::id("settings.category.general"));
    ASSERT_TRUE(pump([&] { return find(w, Query::id("settings.pane.general")).has_value(); }));
    const Query clipboard{.text = "Include Clipboard Context", .kind = NodeKind::toggle};
    reveal(w, clipboard);
    const Point toggle = centreOf(w, clipboard);
    probe->click(toggle.x, toggle.y);
    ASSERT_TRUE(pump([&] { return clipboardContext(); }));
    probe->click(toggle.x, toggle.y);
    ASSERT_TRUE(pump([&] { return !clipboardContext(); }));

    const std::string sidebar = SettingsSidebarView::searchFieldIdentifier;
    EXPECT_EQ(settingsChangedBy([&] {
                  clickOn(w, Query::id(sidebar));
                  ASSERT_TRUE(pump([&] { return focusedIdentifier(w) == sidebar; }));
                  probe->type("clipboard context ");
                  ASSERT_TRUE(pump([&] { return find(w, Query::id("settings.sidebar.result.includeClipboardContext"))
                                                .has_value(); }));
              }),
              std::vector<std::string>{});
    EXPECT_EQ(settingsChangedBy([&] {
                  probe->key(kReturnKeysym);
                  probe->key(kSpaceKeysym);
              }),
              std::vector<std::string>{});
    EXPECT_EQ(settingsChangedBy([&] { clickOn(w, Query::id("settings.sidebar.result.includeClipboardContext")); }),
              std::vector<std::string>{});
    EXPECT_EQ(settingsChangedBy([&] {
                  probe->key(kSpaceKeysym);
                  probe->key(testing::kEscapeKeysym);
              }),
              std::vector<std::string>{});

    // The home pane's own search field.
    clickOn(w, Query::id("settings.category.home"));
    const std::string home = HomePaneView::searchFieldIdentifier;
    ASSERT_TRUE(pump([&] { return find(w, Query::id(home)).has_value(); }));
    EXPECT_EQ(settingsChangedBy([&] {
                  clickOn(w, Query::id(home));
                  probe->type("clipboard ");
                  probe->key(kReturnKeysym);
                  probe->type(" ");
              }),
              std::vector<std::string>{});
    if (find(w, Query::id("settings.home.result.includeClipboardContext")))
        EXPECT_EQ(settingsChangedBy([&] {
                      clickOn(w, Query::id("settings.home.result.includeClipboardContext"));
                      probe->key(kSpaceKeysym);
                  }),
                  std::vector<std::string>{});
    EXPECT_FALSE(clipboardContext());
}

}  // namespace
}  // namespace dravel
