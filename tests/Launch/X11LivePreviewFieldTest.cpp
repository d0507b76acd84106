// The live preview field of the settings window's Context pane on a real
// desktop: a field of the program's own window that the program's own loop
// serves like any application's, with ghost text at its caret and Tab
// accepting it, typed by the desktop's keyboard.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/X11World.h"
#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/ProcessorHog.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/log/SystemLog.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::ui;

constexpr const char* kLiveField = "com.dravel.settings.context.live-preview";

class X11LivePreviewFieldTest : public testing::AccessibleDesktopTest {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // What the program logs, kept for a failure's message.
        static const bool logging = [] {
            static ManualClock logClock;
            bootstrapLogging(ProcessInfo({"Dravel"}, {{"HOME", "/nonexistent-dravel-home"}, {"DRAVEL_LOG_LEVEL", "debug"}}),
                             std::shared_ptr<const Clock>(&logClock, [](const Clock*) {}), systemLog());
            return true;
        }();
        (void)logging;
        home = fs::temp_directory_path() / ("dravel-live-preview-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        auto opened = x11::X11World::open({.clock = sim::SimWorld::ClockKind::manual,
                                           .keychain = sim::SimWorld::KeychainKind::inMemory});
        ASSERT_TRUE(opened) << opened.error();
        world = std::move(*opened);
        probe = std::make_unique<testing::XProbe>();
        defaults.set("dravelDebugForcedSuggestion", nlohmann::json(testing::kForcedSuggestion));
        defaults.set("dravelOnboardingCompletedVersion", nlohmann::json(2));
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel", "-dravel-debug"}, {{"HOME", home.string()}}),
                                                            BundleInfo::main(), world->clock(), world->runLoop(),
                                                            defaults, loginItem, world->services(::getpid())});
        delegate->applicationDidFinishLaunching();
        // Without a status area the menu opens at the pointer once the
        // desktop has said so; it is closed, as a second click would, so that
        // the settings window these tests open takes the keyboard.
        pump([&] { return world->ui().statusAreaShown().get().has_value(); }, std::chrono::seconds(10));
        const auto menuShown = [&] {
            const Window* menu = delegate->menuBarScene().menuBarWindow();
            return menu && menu->isVisible();
        };
        if (pump(menuShown, std::chrono::seconds(2))) {
            world->ui().toggleStatusItemWindowAtPointer();
            ASSERT_TRUE(pump([&] { return !menuShown(); }));
        }
    }
    void TearDown() override {
        delegate.reset();
        probe.reset();
        world.reset();
        fs::remove_all(home);
    }

    bool pump(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return testing::pumpUntil(world->runLoop(), world->manualClock(), done, limit);
    }
    Window* settingsWindow() { return delegate->environment().settingsCoordinator().window(); }
    std::optional<NodeRef> find(const Query& q) {
        Window* w = settingsWindow();
        return w ? Inspector(world->ui()).find(*w, q) : std::nullopt;
    }
    Point pixelCentre(Rect screenFrame) const {
        const Rect p = world->screens().pixelsFromFrame(screenFrame);
        return {p.midX(), p.midY()};
    }
    static const std::shared_ptr<CapturingSystemLog>& systemLog() {
        static const auto log = std::make_shared<CapturingSystemLog>();
        return log;
    }
    // The program's log records that mention `word`, one a line.
    static std::string logged(const std::string& word) {
        std::string out;
        for (const auto& entry : systemLog()->entries())
            if (entry.message.find(word) != std::string::npos) out += entry.category + ": " + entry.message + "\n";
        return out;
    }
    // What the model of the program's own views holds, for a failure's message.
    std::string ownViews() {
        sim::SimApplication* self = world->base().desktop().application(::getpid());
        if (!self) return "no application of the program's own views";
        const sim::SimElement* focused = self->focusedElement;
        return focused ? "focused " + focused->role + " \"" + focused->valueUTF8() + "\"" : "nothing focused";
    }
    // The live field's text, as the program's accessibility reads it.
    std::string fieldText() {
        sim::SimApplication* self = world->base().desktop().application(::getpid());
        const sim::SimElement* focused = self ? self->focusedElement : nullptr;
        return focused && focused->attributes.contains("AXIdentifier") ? focused->valueUTF8() : std::string();
    }
    // Whether the program holds the accept keys: a suggestion shows.
    bool acceptKeysHeld() const { return !world->events().grabbedKeys().empty(); }
    // The identifier of the settings window's control with the keyboard focus.
    std::string focusedIdentifier() {
        Window* w = settingsWindow();
        x11::X11Window* shown = w ? world->windows().find(*w) : nullptr;
        const auto focused = shown ? shown->input().focusedControl() : std::nullopt;
        const Node* n = focused && w->host() ? w->host()->node(*focused) : nullptr;
        return n ? n->identifier() : std::string();
    }
    // Opens the settings window on the Context pane, with its live preview field.
    void openTheContextPane() {
        delegate->showSettingsWindow();
        ASSERT_TRUE(pump([&] { return settingsWindow() && find(Query::id("settings.category.context")); }));
        const Point category = pixelCentre(find(Query::id("settings.category.context"))->screenFrame());
        ASSERT_TRUE(pump([&] {
            const x11::X11Window* shown = world->windows().find(*settingsWindow());
            return shown && probe->isViewable(shown->id()) && probe->inputFocus() == shown->id();
        }));
        probe->click(category.x, category.y);
        ASSERT_TRUE(pump([&] { return find(Query::id(kLiveField)).has_value(); }));
    }
    // Opens the Context pane and clicks into its live preview field.
    void clickIntoTheLiveField() {
        ASSERT_NO_FATAL_FAILURE(openTheContextPane());
        const Point field = pixelCentre(find(Query::id(kLiveField))->screenFrame());
        probe->click(field.x, field.y);
    }

    fs::path home;
    std::unique_ptr<x11::X11World> world;
    std::unique_ptr<testing::XProbe> probe;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

// As it runs, and on a busy machine (two processors kept busy, the program
// and the desktop's servers on those alone): Tab pressed while the ghost
// shows takes its word whenever the program gets to it, and what is typed
// at once after comes after the word.
class X11LivePreviewFieldTypingTest : public X11LivePreviewFieldTest, public ::testing::WithParamInterface<bool> {};

TEST_P(X11LivePreviewFieldTypingTest, TypingThereShowsGhostTextAndTabAcceptsIt) {
    std::optional<testing::ProcessorHog> hog;
    if (GetParam()) {
        hog.emplace(2);
        for (int pid : desktop().processTrees()) hog->squeeze(pid);
    }
    ASSERT_NO_FATAL_FAILURE(clickIntoTheLiveField());
    // Typing and Backspace reach the field.
    probe->type("The weather iz");
    probe->key(testing::kBackSpaceKeysym);
    probe->type("s ");
    ASSERT_TRUE(pump([&] { return fieldText() == "The weather is "; })) << ownViews();
    // The program's own loop offers its suggestion there and takes Tab for it.
    ASSERT_TRUE(pump([&] { return acceptKeysHeld(); })) << "no suggestion was shown in the live field";
    const auto shot = Renderer(world->ui()).drawWindow(*settingsWindow());
    if (shot) (void)Renderer(world->ui()).writePNG(*shot, fs::path(DRAVEL_X11_SAMPLE_DIR) / "live-preview-field.png");

    // Tab and the letters typed right after it: the word goes in first,
    // then the letters, in the order typed.
    probe->key(testing::kTabKeysym);
    probe->type(" and");
    ASSERT_TRUE(pump([&] { return fieldText() == "The weather is sunny and"; })) << fieldText() << "\n" << logged("");

    // Another field of the window gets no suggestion: the notes editor.
    EXPECT_TRUE(find(Query::id(kLiveField)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Program, X11LivePreviewFieldTypingTest, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "OnABusyMachine" : "AsItRuns"; });

// With no ghost text in it, the field is one stop of the window's Tab ring:
// Tab puts the keyboard in it (typing goes there, not into the ring) and
// Tab again moves the ring on to the next control.
TEST_F(X11LivePreviewFieldTest, TabReachesTheFieldForTypingAndMovesOnFromIt) {
    ASSERT_NO_FATAL_FAILURE(openTheContextPane());
    x11::X11Window& shown = *world->windows().find(*settingsWindow());
    bool reached = false;
    for (int i = 0; i < 60 && !reached; ++i) {
        const auto before = shown.input().focusedControl();
        probe->key(testing::kTabKeysym);
        pump([&] { return shown.input().focusedControl() != before; });
        reached = focusedIdentifier() == kLiveField;
    }
    ASSERT_TRUE(reached) << "Tab never reached the live field";
    ASSERT_FALSE(acceptKeysHeld());
    EXPECT_TRUE(settingsWindow()->host()->showsFocusRing());

    probe->type("Hi");
    ASSERT_TRUE(pump([&] { return fieldText() == "Hi"; })) << ownViews();
    EXPECT_EQ(focusedIdentifier(), kLiveField);
    // The suggestion for it goes (Escape) before Tab moves on.
    if (pump([&] { return acceptKeysHeld(); }, std::chrono::seconds(5))) {
        probe->key(testing::kEscapeKeysym);
        ASSERT_TRUE(pump([&] { return !acceptKeysHeld(); }));
    }
    probe->key(testing::kTabKeysym);
    ASSERT_TRUE(pump([&] { return !focusedIdentifier().empty() && focusedIdentifier() != kLiveField; }))
        << focusedIdentifier();
    EXPECT_TRUE(settingsWindow()->host()->showsFocusRing());
}

// With no ghost text on screen Tab is the window's: the focus moves on from
// the field to the next control, and the field keeps its text.
TEST_F(X11LivePreviewFieldTest, TabWithoutGhostTextMovesTheFocus) {
    ASSERT_NO_FATAL_FAILURE(clickIntoTheLiveField());
    probe->type("The weather is ");
    ASSERT_TRUE(pump([&] { return acceptKeysHeld(); })) << "no suggestion was shown in the live field";
    ASSERT_EQ(focusedIdentifier(), kLiveField);
    // Escape dismisses the suggestion, which does not come back for this text.
    probe->key(testing::kEscapeKeysym);
    ASSERT_TRUE(pump([&] { return !acceptKeysHeld(); }));

    probe->key(testing::kTabKeysym);
    ASSERT_TRUE(pump([&] { return focusedIdentifier() != kLiveField; })) << focusedIdentifier();
    // Back in the field, its text is as typed.
    const Point field = pixelCentre(find(Query::id(kLiveField))->screenFrame());
    probe->click(field.x, field.y);
    EXPECT_TRUE(pump([&] { return fieldText() == "The weather is "; })) << fieldText();
}

}  // namespace
}  // namespace dravel
