#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/ui/Inspector.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/UIRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dravel;
using namespace dravel::platform;

namespace {

// Logging is configured once per process; every test here shares one
// capturing system log and looks only at what it added.
std::shared_ptr<CapturingSystemLog> sharedSystemLog() {
    static auto log = [] {
        auto capture = std::make_shared<CapturingSystemLog>();
        static ManualClock clock;
        bootstrapLogging(ProcessInfo({"Dravel"}, {{"HOME", "/nonexistent-dravel-home"}}),
                         std::shared_ptr<const Clock>(&clock, [](const Clock*) {}), capture);
        return capture;
    }();
    return log;
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        logStart = sharedSystemLog()->entries().size();
        // Onboarding was completed earlier, so no welcome window animates
        // through the long clock advances below.
        defaults.setInteger("dravelOnboardingCompletedVersion", 2);
    }

    std::unique_ptr<AppDelegate> makeDelegate(std::vector<std::string> arguments = {"Dravel"},
                                              std::map<std::string, std::string, std::less<>> environment = {}) {
        return std::make_unique<AppDelegate>(
            AppContext{ProcessInfo(std::move(arguments), std::move(environment)), BundleInfo::main(), clock,
                       runLoop, defaults, loginItem, world.services(4242)});
    }

    std::vector<std::string> newMessages() const {
        auto entries = sharedSystemLog()->entries();
        std::vector<std::string> messages;
        for (std::size_t i = logStart; i < entries.size(); ++i) messages.push_back(entries[i].message);
        return messages;
    }
    bool logged(std::string_view message) const {
        auto messages = newMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    bool loggedStartingWith(std::string_view prefix) const {
        for (auto& m : newMessages())
            if (m.starts_with(prefix)) return true;
        return false;
    }

    // The primary display, Accessibility granted, a manual clock.
    sim::SimWorld world;
    ManualClock& clock = world.manualClock();
    RunLoop& runLoop = world.runLoop();
    platform::ui::UIRuntime& ui = world.ui();
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::size_t logStart = 0;
};

}  // namespace

TEST_F(AppDelegateTest, LaunchAndTerminationLogTheirLinesInOrder) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->didStartServices());
    delegate->applicationWillTerminate();

    auto messages = newMessages();
    auto position = [&](std::string_view m) {
        return std::find_if(messages.begin(), messages.end(), [&](auto& s) { return s.starts_with(m); }) -
               messages.begin();
    };
    ASSERT_TRUE(logged("Building dependency graph"));
    ASSERT_TRUE(loggedStartingWith("Dravel 1.0.0 (build "));
    ASSERT_TRUE(logged("All services started"));
    ASSERT_TRUE(logged("Dravel terminating, releasing services"));
    EXPECT_LT(position("Building dependency graph"), position("Dravel 1.0.0"));
    EXPECT_LT(position("Dravel 1.0.0"), position("All services started"));
    EXPECT_LT(position("All services started"), position("Dravel terminating"));
}

TEST_F(AppDelegateTest, UnitTestHostStartsNothingAndTerminatesSilently) {
    bool settingsOpened = false;
    auto delegate = makeDelegate({"Dravel", "-dravel-open-settings"}, {{"XCTestConfigurationFilePath", ""}});
    delegate->showSettingsWindow = [&] { settingsOpened = true; };
    delegate->applicationDidFinishLaunching();
    delegate->applicationWillTerminate();

    EXPECT_FALSE(delegate->didStartServices());
    EXPECT_TRUE(logged("Unit test host detected; skipping production service startup"));
    EXPECT_FALSE(logged("All services started"));
    EXPECT_FALSE(logged("Dravel terminating, releasing services"));
    EXPECT_EQ(loginItem.registerCalls, 0);
    EXPECT_FALSE(settingsOpened);
}

TEST_F(AppDelegateTest, LaunchStartsTheInlineCommandsAndRecordsTheReminderStartOnce) {
    auto delegate = makeDelegate();
    auto& monitor = delegate->environment().inputMonitor();
    EXPECT_FALSE(static_cast<bool>(monitor.inlineCommandKeyDecider)) << "nothing is installed before launch";
    EXPECT_FALSE(defaults.object("dravelInlinePredictionNudgeStartDate").has_value());
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(static_cast<bool>(monitor.inlineCommandKeyDecider));
    const auto started = defaults.object("dravelInlinePredictionNudgeStartDate");
    ASSERT_TRUE(started.has_value());
    delegate->applicationWillTerminate();
    EXPECT_FALSE(static_cast<bool>(monitor.inlineCommandKeyDecider)) << "termination stops the inline commands";

    clock.advance(std::chrono::hours(24));
    auto relaunched = makeDelegate();
    relaunched->applicationDidFinishLaunching();
    EXPECT_EQ(defaults.object("dravelInlinePredictionNudgeStartDate"), started) << "the first launch's date stays";
    relaunched->applicationWillTerminate();
}

TEST_F(AppDelegateTest, OpenAtLoginIsAppliedOnceAndNeverOverridesTheUser) {
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_TRUE(loginItem.registered);
    EXPECT_TRUE(defaults.boolValue(AppDelegate::launchAtLoginDefaultAppliedKey));
    EXPECT_TRUE(logged("Applied default Open at Login = true (one-time)"));

    // The user turns it off; the next launch leaves it off.
    loginItem.registered = false;
    logStart = sharedSystemLog()->entries().size();
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_FALSE(loginItem.registered);
    EXPECT_EQ(loginItem.registerCalls, 1);
    EXPECT_FALSE(logged("Applied default Open at Login = true (one-time)"));
}

TEST_F(AppDelegateTest, FailedLoginRegistrationIsNotRecordedAsAppliedAndIsRetried) {
    loginItem.failRegistration = true;
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_FALSE(defaults.contains(AppDelegate::launchAtLoginDefaultAppliedKey));
    EXPECT_FALSE(logged("Applied default Open at Login = true (one-time)"));
    EXPECT_TRUE(loggedStartingWith("Could not enable Open at Login"));

    loginItem.failRegistration = false;
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_EQ(loginItem.registerCalls, 2);
    EXPECT_TRUE(loginItem.registered);
    EXPECT_TRUE(defaults.boolValue(AppDelegate::launchAtLoginDefaultAppliedKey));
}

TEST_F(AppDelegateTest, SettingsOpensAtLaunchAsTheArgumentIconAndLoginLaunchDecide) {
    struct Case {
        bool argument;
        bool iconVisible;
        bool loginLaunch;
        bool opens;
        bool logsHiddenIconLine;
    };
    const Case cases[] = {
        {false, true, false, false, false},  // ordinary launch
        {false, false, false, true, true},   // icon hidden, launched by the user
        {false, false, true, false, false},  // icon hidden, login-item launch
        {true, true, false, true, false},    // the argument always opens, silently
        {true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "argument " << c.argument << " icon " << c.iconVisible << " login "
                                          << c.loginLaunch);
        logStart = sharedSystemLog()->entries().size();
        loginItem.launchedAsLoginItem = c.loginLaunch;
        std::vector<std::string> arguments{"Dravel"};
        if (c.argument) arguments.push_back("-dravel-open-settings");
        auto delegate = makeDelegate(arguments);
        delegate->environment().suggestionSettings().setMenuBarIconVisible(c.iconVisible);
        int opened = 0;
        delegate->showSettingsWindow = [&] { ++opened; };
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        EXPECT_EQ(logged("Opening Settings because Dravel launched with its menu bar icon hidden"),
                  c.logsHiddenIconLine);
    }
}

TEST_F(AppDelegateTest, ReopenWithHiddenIconOpensSettings) {
    auto delegate = makeDelegate();
    int opened = 0;
    delegate->showSettingsWindow = [&] { ++opened; };
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(opened, 0);

    delegate->environment().suggestionSettings().setMenuBarIconVisible(false);
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(logged("Opening Settings because Dravel was reopened with its menu bar icon hidden"));
}

// Where no status area shows Dravel's icon, its menu-bar window opens by
// itself once a run, at the pointer, saying how to open it again: once the
// launch is done and onboarding complete, whenever the desktop tells; after
// onboarding, when that comes first. With a status area nothing opens.
TEST_F(AppDelegateTest, WithoutAStatusAreaTheMenuOpensOnceAndSaysHowToOpenItAgain) {
    struct Case {
        const char* name;
        std::optional<bool> shown;   // what the desktop says, after launching
        bool onboarded;              // onboarding was completed before
        bool opens;                  // the menu opens by itself after launch
    } cases[] = {
        {"a panel shows the icon", true, true, false},
        {"not known yet", std::nullopt, true, false},
        {"no status area", false, true, true},
        {"no status area, onboarding first", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onboarded) defaults.setInteger("dravelOnboardingCompletedVersion", 2);
        else defaults.remove("dravelOnboardingCompletedVersion");
        ui.statusAreaShown().set(std::nullopt);
        auto delegate = makeDelegate();
        int toggles = 0;
        // The desktop's way to the window without an icon: a click on the
        // status item at the pointer.
        ui.setStatusItemWindowAtPointer([&] {
            ++toggles;
            delegate->menuBarScene().toggleWindow();
            return true;
        });
        delegate->applicationDidFinishLaunching();
        ui.statusAreaShown().set(c.shown);
        ui.flush();
        platform::ui::Window* menu = delegate->menuBarScene().menuBarWindow();
        EXPECT_EQ(menu && menu->isVisible(), c.opens);
        if (c.opens) {
            platform::ui::Inspector inspect(ui);
            const auto notice = inspect.find(*menu, platform::ui::Query::id("menubar.noStatusArea"));
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->text(), MenuBarView::noStatusAreaText);
            // Closed, it stays closed: the desktop saying so again opens nothing.
            delegate->menuBarScene().toggleWindow();
            ui.statusAreaShown().set(false);
            ui.flush();
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(toggles, 1);
        }
        if (!c.onboarded) {
            // Onboarding completes: now the menu opens, where the person is.
            ASSERT_TRUE(delegate->environment().welcomeCoordinator().welcomeWindow());
            delegate->environment().welcomeCoordinator().finishOnboarding();
            ui.flush();
            // A moment later, once the window manager has moved the
            // keyboard from the closed window.
            EXPECT_EQ(toggles, 0);
            ui.advance(std::chrono::seconds(1));
            menu = delegate->menuBarScene().menuBarWindow();
            EXPECT_TRUE(menu && menu->isVisible());
            EXPECT_EQ(toggles, 1);
        }
        delegate->applicationWillTerminate();
        ui.setStatusItemWindowAtPointer({});
    }
}

TEST_F(AppDelegateTest, EmojiUsageIsKeptInTheStandardDefaults) {
    {
        auto delegate = makeDelegate();
        delegate->environment().emojiUsageStore().recordUse("joy");
    }
    EXPECT_TRUE(defaults.contains("dravelEmojiUsage"));
    auto delegate = makeDelegate();
    EXPECT_EQ(delegate->environment().emojiUsageStore().snapshot().recentAliases, std::vector<std::string>{"joy"});
}

TEST(DravelAppEnvironmentTest, ConfigurationAndCredentialServiceName) {
    const auto configuration = DravelAppEnvironment::makeSuggestionConfiguration();
    EXPECT_EQ(configuration.maxPredictionTokens, 5);
    EXPECT_EQ(configuration.llamaPromptTokenBudget, 3982);
    EXPECT_EQ(configuration.focusPollIntervalMilliseconds, 50);
    EXPECT_EQ(configuration.defaultWordCountPreset, SuggestionWordCountPreset::fourToSeven);
    EXPECT_FALSE(configuration.randomSeed.has_value());

    EXPECT_EQ(DravelAppEnvironment::credentialServiceName(std::string("com.dravel.app")),
              "com.dravel.app.openai-compatible-endpoint");
    EXPECT_EQ(DravelAppEnvironment::credentialServiceName(std::nullopt),
              "com.orvane.glimbo.openai-compatible-endpoint");
    EXPECT_EQ(DravelAppEnvironment::credentialServiceName(std::string()),
              "com.orvane.glimbo.openai-compatible-endpoint");
}

// The wiring reads settings back inside its sinks; those sinks must see the
// value just set, so binding a toggle key really installs its tap and the
// poll setting really reaches the tracker.
TEST_F(AppDelegateTest, BindingTheToggleKeyInstallsTheToggleTap) {
    auto delegate = makeDelegate();
    auto& environment = delegate->environment();
    auto& settings = environment.suggestionSettings();
    auto binding = settings.shortcuts().globalToggleBinding().get();
    binding.keyCode = 65535;
    settings.shortcuts().setGlobalToggleBinding(binding);
    EXPECT_FALSE(environment.inputMonitor().toggleTap().has_value());

    binding.keyCode = 2;  // D
    settings.shortcuts().setGlobalToggleBinding(binding);
    EXPECT_TRUE(environment.inputMonitor().toggleTap().has_value());

    binding.keyCode = 65535;
    settings.shortcuts().setGlobalToggleBinding(binding);
    EXPECT_FALSE(environment.inputMonitor().toggleTap().has_value());
}

TEST_F(AppDelegateTest, EventGateAndCaptureSuppressionFollowTheSettings) {
    auto delegate = makeDelegate();
    auto& environment = delegate->environment();
    auto& settings = environment.suggestionSettings();
    EXPECT_TRUE(environment.shouldProcessEvents());
    EXPECT_FALSE(environment.isCaptureSuppressed(std::string("com.example.editor")));
    EXPECT_FALSE(environment.isCaptureSuppressed(std::nullopt));

    settings.toggleGloballyEnabled();
    EXPECT_FALSE(environment.shouldProcessEvents());
    EXPECT_TRUE(environment.isCaptureSuppressed(std::string("com.example.editor")));
    EXPECT_TRUE(environment.isCaptureSuppressed(std::nullopt));
}

TEST_F(AppDelegateTest, ResettingSettingsRemovesTheStoredEndpointKey) {
    auto delegate = makeDelegate();
    auto& environment = delegate->environment();
    ASSERT_TRUE(environment.credentialStore().saveAPIKey(std::string("sk-test")));
    ASSERT_EQ(environment.credentialStore().loadAPIKey().value(), std::optional<std::string>("sk-test"));
    environment.suggestionSettings().resetToDefaults();
    EXPECT_EQ(environment.credentialStore().loadAPIKey().value(), std::nullopt);
}

// Choosing the endpoint engine checks its connection on the next turn of the
// run loop; an application torn down before that turn leaves nothing behind
// that runs on it.
TEST_F(AppDelegateTest, ChoosingTheEndpointJustBeforeTeardownRunsNothingAfterIt) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    runLoop.drain();
    delegate->environment().suggestionSettings().setSelectedEngine(SuggestionEngineKind::openAICompatible);
    delegate->applicationWillTerminate();
    delegate.reset();
    runLoop.drain();
    clock.advance(std::chrono::seconds(5));
}

TEST_F(AppDelegateTest, TerminationWithoutAModelEndsIdle) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    delegate->applicationWillTerminate();
    EXPECT_EQ(delegate->environment().runtimeManager().state().get().kind, dravel::RuntimeBootstrapState::Kind::idle);
}

namespace {

TEST_F(AppDelegateTest, TheMenuBarExtraShowsTheCoordinatorsAcceptedWordTotal) {
    auto delegate = makeDelegate();
    auto& scene = delegate->menuBarScene();
    ASSERT_TRUE(scene.isInserted());
    ASSERT_NE(scene.statusItem(), nullptr);

    delegate->environment().suggestionSettings().setMenuBarWordCountVisible(true);
    delegate->environment().suggestionCoordinator().totalTabAcceptedWordCount().set(1'234);
    platform::ui::Inspector inspect(ui);
    inspect.flush();
    EXPECT_TRUE(inspect.find(platform::ui::Query::withText("1.2K")).has_value());

    int quits = 0;
    delegate->requestTermination = [&] { ++quits; };
    ASSERT_TRUE(inspect.find(platform::ui::Query::id("MenuBarStatusItemButton"))->click());
    ASSERT_TRUE(inspect.find(platform::ui::Query::withText("Quit"))->click());
    EXPECT_EQ(quits, 1);
}

}  // namespace

TEST_F(AppDelegateTest, NoDebugOverlayAppearsEvenWithItsSettingOn) {
    defaults.setBool("dravelShowDevelopmentDebugOverlays", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(delegate->environment().focusDebugOverlayController(), nullptr);
    delegate->applicationWillTerminate();
}
