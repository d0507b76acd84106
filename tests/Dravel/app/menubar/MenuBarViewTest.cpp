#include "Dravel/app/menubar/MenuBarView.h"

#include "Dravel/writing/InlinePredictionNudge.h"
#include "MenuBarTestSupport.h"

#include "Platform/x11/LinuxDesktopWording.h"

#include "tests/Platform/x11/MacWords.h"

#include <gmock/gmock.h>

#include <cctype>
#include <sstream>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

class MenuBarViewTest : public dravel::testing::MenuBarTestBase {
protected:
    std::unique_ptr<Window> showWindow(platform::OperatingSystemVersion system = {}) {
        auto view = menuBarView();
        view.operatingSystemVersion = system;
        return show(view.body(), platform::Rect(900, 100, MenuBarView::width, 600),
                    WindowConfig{.title = "Dravel", .style = WindowStyle::borderless, .isPanel = true,
                                 .fitsContentHeight = true});
    }
    NodeRef picker(const std::string& title) {
        for (auto p : inspect.findAll(Query::ofKind(NodeKind::picker)))
            if (p.title() == title) return p;
        ADD_FAILURE() << "no picker " << title;
        throw std::runtime_error("picker");
    }
    std::optional<NodeRef> findPicker(const std::string& title) {
        for (auto p : inspect.findAll(Query::ofKind(NodeKind::picker)))
            if (p.title() == title) return p;
        return std::nullopt;
    }
};

TEST_F(MenuBarViewTest, CustomLengthTitleClampsItsRange) {
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> cases{
        {0, 100, "Custom (1-50 w)"}, {60, 10, "Custom (50-50 w)"}, {5, 3, "Custom (5-5 w)"}, {3, 8, "Custom (3-8 w)"}};
    for (const auto& [low, high, text] : cases) EXPECT_EQ(MenuBarView::customLengthTitle(low, high), text);
}

TEST_F(MenuBarViewTest, HeaderNamesTheApplicationAndItsVersion) {
    auto w = showWindow();
    EXPECT_TRUE(must(Query::withText("Dravel")).exists());
    EXPECT_EQ(must(Query::withText("1.4.2")).accessibilityLabel(), "Version 1.4.2");
    EXPECT_TRUE(must(Query::withText("GitHub")).click());
    EXPECT_EQ(ui.openedURLs().back(), "https://github.com/dravel-app/dravel");
    EXPECT_TRUE(must(Query::withText("Report Bug")).click());
    EXPECT_EQ(events, std::vector<std::string>{"report"});
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MenuBarViewTest, PauseMenuPausesAndEnableClearsThePause) {
    auto w = showWindow();
    EXPECT_TRUE(must(Query::withText("Pause Dravel")).exists());
    auto menuNode = *inspect.find(Query::ofKind(NodeKind::menu));
    EXPECT_EQ(menuNode.options(),
              (std::vector<std::string>{"Pause for 15 Minutes", "Pause for 30 Minutes", "Pause for 1 Hour",
                                        "Pause Until Tomorrow", "Pause Until I Turn It Back On"}));
    ASSERT_TRUE(menuNode.pick("Pause for 15 Minutes"));
    EXPECT_TRUE(settings.isTemporarilyPaused());
    EXPECT_FALSE(inspect.find(Query::withText("Pause Dravel")));
    auto status = must(Query::withText(*settings.pauseStatusText()));
    EXPECT_EQ(status.node()->findModifier<mod::Foreground>()->paint, Paint(Color::orange()));
    ASSERT_TRUE(must(Query::withText("Enable Dravel")).click());
    EXPECT_FALSE(settings.isTemporarilyPaused());
    EXPECT_TRUE(settings.isGloballyEnabled().get());
    EXPECT_TRUE(inspect.find(Query::withText("Pause Dravel")));
}

// Where the desktop shows no status item, the window says how to open it
// again; where it shows one, or has not said yet, nothing is added.
TEST_F(MenuBarViewTest, WithoutAStatusAreaItSaysHowToOpenItAgain) {
    auto w = showWindow();
    EXPECT_FALSE(inspect.find(Query::id("menubar.noStatusArea")));
    ui.statusAreaShown().set(false);
    ui.flush();
    EXPECT_EQ(must(Query::id("menubar.noStatusArea")).text(), MenuBarView::noStatusAreaText);
    ui.statusAreaShown().set(true);
    ui.flush();
    EXPECT_FALSE(inspect.find(Query::id("menubar.noStatusArea")));
}

// The General pane's toggles and this window's read alike: one casing for
// every switch's title.
TEST_F(MenuBarViewTest, EverySwitchIsTitledInTitleCase) {
    auto w = showWindow();
    for (const auto& toggle : inspect.findAll(Query::ofKind(NodeKind::toggle))) {
        std::istringstream words(toggle.title());
        for (std::string word; words >> word;) {
            if (word.size() > 3) {
                EXPECT_TRUE(std::isupper(static_cast<unsigned char>(word[0]))) << toggle.title();
            }
        }
    }
}

TEST_F(MenuBarViewTest, SwitchedOffWithoutPauseSaysSo) {
    settings.setGloballyEnabled(false);
    auto w = showWindow();
    EXPECT_TRUE(must(Query::withText("Dravel is turned off")).exists());
}

TEST_F(MenuBarViewTest, PermissionsPanelListsBothWhenOneIsMissing) {
    auto w = showWindow();
    EXPECT_FALSE(inspect.find(Query::withText("Permissions")));
    permissions.screenRecordingGranted.set(false);
    ui.flush();
    EXPECT_TRUE(must(Query::withText("Permissions")).exists());
    EXPECT_TRUE(must(Query::withText("Accessibility")).exists());
    EXPECT_TRUE(must(Query::withText("Screen Recording (Optional)")).exists());
    EXPECT_TRUE(inspect.find(Query::withSymbol("checkmark.circle.fill")));
    auto grants = inspect.findAll(Query::withText("Grant"));
    ASSERT_EQ(grants.size(), 1u);
    ASSERT_TRUE(grants[0].click());
    EXPECT_EQ(guidance.requests, std::vector<DravelPermissionKind>{DravelPermissionKind::screenRecording});
}

TEST_F(MenuBarViewTest, ScreenContextSwitchFollowsScreenRecording) {
    permissions.screenRecordingGranted.set(false);
    auto w = showWindow();
    auto toggle = must(Query::withText("Use Screen Context"));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(toggle.isEnabled());
    EXPECT_TRUE(must(Query::withText("Unavailable while Screen Recording is off")).exists());
    const bool fastModeBefore = settings.isFastModeEnabled().get();

    permissions.screenRecordingGranted.set(true);
    ui.flush();
    toggle = must(Query::withText("Use Screen Context"));
    EXPECT_EQ(toggle.isOn(), !fastModeBefore);
    ASSERT_TRUE(toggle.toggle());
    EXPECT_EQ(settings.isFastModeEnabled().get(), !fastModeBefore);

    ASSERT_TRUE(must(Query::withText("Include Clipboard Context")).toggle());
    EXPECT_EQ(defaults.contains("dravelClipboardContextEnabled"), true);
}

TEST_F(MenuBarViewTest, UnavailableSystemModelCannotBeChosen) {
    settings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    auto w = showWindow();
    auto engine = picker("Engine");
    EXPECT_EQ(engine.options(),
              (std::vector<std::string>{"Apple Intelligence (Unavailable)", "Open Source", "Local Endpoint"}));
    EXPECT_EQ(engine.pick("Apple Intelligence (Unavailable)").error(), InteractionError::disabled);
    EXPECT_EQ(settings.selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);

    settings.setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    ui.flush();
    EXPECT_TRUE(must(Query::withText(FoundationModelAvailabilityModel::unsupportedReason)).exists());
}

// As the real desktop shows it: no Mac and no menu bar in its texts, and the
// system model's absence said as it is on Linux.
TEST_F(MenuBarViewTest, OnTheLinuxDesktopItsTextsSayWhatIsTrueThere) {
    ui.setWording(platform::x11::LinuxDesktopWording::table());
    settings.setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    auto w = showWindow();
    EXPECT_TRUE(inspect.find(Query::withText("The system model is not available on Linux. Use Open Source on this "
                                             "computer.")));
    EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, *w), ::testing::IsEmpty());
    drawChecked(*w, "menu-bar-linux.png");

    // Its permissions rows and the screen context's switch while screen
    // capture is off; the endpoint engine with an address it refuses.
    permissions.screenRecordingGranted.set(false);
    settings.setSelectedEngine(SuggestionEngineKind::openAICompatible);
    settings.setOpenAICompatibleBaseURL("http://8.8.8.8:11434/v1");
    ui.flush();
    EXPECT_TRUE(inspect.find(Query::withText("Screen Capture (Optional)")));
    EXPECT_TRUE(inspect.find(Query::withText("Unavailable while Screen Capture is off")));
    EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, *w), ::testing::IsEmpty());
}

TEST_F(MenuBarViewTest, PowerBasedSwitchingRecordsTheChoiceForThePowerSource) {
    settings.setSelectedEngine(SuggestionEngineKind::openAICompatible);
    settings.setPowerBasedModelSwitchingEnabled(true);
    runtimeModel.availableModels.set({"qwen.gguf", "gemma.gguf"});
    runtimeModel.selectedModelFilename.set("gemma.gguf");
    power.isPluggedIn.set(false);
    auto w = showWindow();
    ASSERT_TRUE(picker("Engine").pick("Open Source"));
    EXPECT_EQ(settings.selectedEngine().get(), SuggestionEngineKind::openAICompatible);
    EXPECT_EQ(settings.batteryEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(settings.batteryModelFilename().get(), "gemma.gguf");
}

TEST_F(MenuBarViewTest, ModelRowShowsTheRuntimeModels) {
    settings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    auto w = showWindow();
    EXPECT_TRUE(must(Query::withText("No models found")).exists());
    EXPECT_FALSE(findPicker("Model"));

    runtimeModel.availableModels.set({"qwen.gguf", "gemma.gguf"});
    ui.flush();
    auto model = picker("Model");
    EXPECT_EQ(model.options(), (std::vector<std::string>{"Qwen 3", "gemma.gguf"}));
    EXPECT_EQ(model.text(), "Qwen 3");  // nothing selected: the first
    ASSERT_TRUE(model.pick("gemma.gguf"));
    EXPECT_EQ(runtimeModel.selections, std::vector<std::string>{"gemma.gguf"});

    runtimeModel.state.set({RuntimeBootstrapState::Kind::loading, "Loading"});
    ui.flush();
    EXPECT_FALSE(picker("Model").isEnabled());
    ASSERT_TRUE(must(Query::withSymbol("folder")).click());
    const int rescansBefore = runtimeModel.rescans;
    ASSERT_TRUE(must(Query::withSymbol("arrow.clockwise")).click());
    EXPECT_EQ(modelFiles.calls, (std::vector<std::string>{"open", "installed", "reconcile"}));
    EXPECT_EQ(runtimeModel.rescans, rescansBefore + 1);

    settings.setSelectedEngine(SuggestionEngineKind::openAICompatible);
    ui.flush();
    EXPECT_FALSE(findPicker("Model"));
}

TEST_F(MenuBarViewTest, LengthPickerOffersPresetsAndTheCustomRange) {
    settings.setCustomWordCountRange(3, 8);
    auto w = showWindow();
    auto length = picker("Length");
    EXPECT_EQ(length.options(), (std::vector<std::string>{"2-4 words", "4-7 words", "7-12 words", "12-20 words",
                                                          "Custom (3-8 w)"}));
    ASSERT_TRUE(length.pick("Custom (3-8 w)"));
    EXPECT_TRUE(settings.lengthChoice().isCustom());
    ASSERT_TRUE(picker("Length").pick("7-12 words"));
    EXPECT_EQ(settings.lengthChoice(), SuggestionLengthChoice::presetChoice(SuggestionWordCountPreset::sevenToTwelve));
}

// A build without an update feed offers no check that could only be
// ignored (a grey button that never works).
TEST_F(MenuBarViewTest, NoUpdateCheckIsOfferedWhileTheUpdaterIsNotRunning) {
    auto w = showWindow();
    EXPECT_FALSE(updates.isStarted());
    for (auto b : inspect.findAll(Query::withRole(Role::button))) EXPECT_NE(b.title(), "Check for Updates");
    EXPECT_TRUE(inspect.find(Query::withText("Quit")));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MenuBarViewTest, SettingsClosesTheWindowFirstAndQuitHasItsShortcut) {
    auto w = showWindow();
    EXPECT_TRUE(events.empty());

    watched = w.get();
    ASSERT_TRUE(must(Query::withText("Settings")).click());
    EXPECT_EQ(events, std::vector<std::string>{"settings"});  // the window was closed first
    EXPECT_FALSE(w->isVisible());

    w->makeKeyAndOrderFront();
    ui.flush();
    ASSERT_TRUE(must(Query::withText("Quit")).click());
    EXPECT_EQ(events.back(), "quit");
    std::optional<NodeRef> quitButton;
    for (auto b : inspect.findAll(Query::withRole(Role::button)))
        if (b.title() == "Quit") quitButton = b;
    ASSERT_TRUE(quitButton);
    auto quit = *quitButton;
    ASSERT_NE(quit.node()->findModifier<mod::KeyboardShortcut>(), nullptr);
    EXPECT_EQ(quit.node()->findModifier<mod::KeyboardShortcut>()->key, "q");
}

TEST_F(MenuBarViewTest, EveryPresentationRefreshesWhatTheWindowShows) {
    auto w = showWindow();
    const int first = permissions.refreshes;
    EXPECT_GE(first, 1);
    EXPECT_GE(predictions.refreshes, 1);
    w->orderOut();
    ui.flush();
    const int hidden = permissions.refreshes;
    w->makeKeyAndOrderFront();
    ui.flush();
    EXPECT_GT(permissions.refreshes, hidden);
}

TEST_F(MenuBarViewTest, ReminderCardAppearsAfterAWeekAndNoThanksHidesItForGood) {
    InlinePredictionNudge::recordStartDateIfNeeded(defaults, clock.wallNow() - 8 * 24h);
    predictions.isEnabled.set(true);
    auto w = showWindow();
    EXPECT_TRUE(must(Query::withText("You've been using Dravel for a week")).exists());
    ASSERT_TRUE(must(Query::withText("Open Keyboard Settings")).click());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ui.openedURLs().back(), predictions.keyboardSettingsURL());
    EXPECT_TRUE(inspect.find(Query::withText("You've been using Dravel for a week")));  // stays

    w->makeKeyAndOrderFront();
    ui.flush();
    ASSERT_TRUE(must(Query::withText("No Thanks")).click());
    EXPECT_TRUE(defaults.boolValue(InlinePredictionNudge::dismissedKey));
    EXPECT_FALSE(inspect.find(Query::withText("You've been using Dravel for a week")));
}

// From system version 26 the window is transparent and the content draws a
// rounded card with an outline; earlier the content sits on the window
// background of an opaque window.
TEST_F(MenuBarViewTest, TheBackgroundFollowsTheSystemVersion) {
    struct Case {
        platform::OperatingSystemVersion system;
        bool card;
    };
    const Case cases[] = {{{26, 0, 0}, true}, {{27, 1, 0}, true}, {{25, 9, 0}, false}, {{15, 0, 0}, false},
                          {{14, 5, 0}, false}, {{12, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.majorVersion * 100 + c.system.minorVersion);
        auto w = showWindow(c.system);
        EXPECT_EQ(inspect.find(Query::id("menubar.background")).has_value(), c.card);
        EXPECT_EQ(inspect.find(Query::id("menubar.outline")).has_value(), c.card);
        EXPECT_EQ(w->isOpaque(), !c.card);
        EXPECT_EQ(w->backgroundColor(), c.card ? Color::clear() : Color::windowBackground());
        EXPECT_TRUE(w->hasShadow());
        EXPECT_EQ(w->shadowRevision(), c.card ? 1 : 0);
        for (WindowLayer* layer : {&w->contentViewLayer(), &w->frameViewLayer()}) {
            EXPECT_EQ(layer->isLayerBacked, c.card);
            EXPECT_EQ(layer->masksToBounds, !c.card);
            EXPECT_EQ(layer->backgroundColor, Color::clear());
            EXPECT_EQ(layer->borderWidth, 0);
            EXPECT_EQ(layer->shadowOpacity, 0);
        }
        if (c.card && c.system.majorVersion == 26) {
            // The card's corners stay clear; its middle has the window
            // background, its edge the separator's ink.
            Renderer renderer(ui);
            auto picture = renderer.drawWindow(*w, 2);
            ASSERT_TRUE(picture);
            std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
            EXPECT_TRUE(renderer.writePNG(*picture, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) /
                                                       "menu-bar-window-rounded.png"));
            EXPECT_EQ(picture->pixels.front() >> 24, 0u) << "the top-left corner is transparent";
        }
        w->close();
        ui.flush();
    }
}

TEST_F(MenuBarViewTest, RendersToPNG) {
    permissions.screenRecordingGranted.set(false);
    settings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    runtimeModel.availableModels.set({"qwen.gguf"});
    InlinePredictionNudge::recordStartDateIfNeeded(defaults, clock.wallNow() - 8 * 24h);
    predictions.isEnabled.set(true);
    auto w = showWindow();
    const auto picture = drawChecked(*w, "menu-bar-window.png");
    ASSERT_GT(picture.width, 0);
    // Granted in green, missing in orange; the links in the accent colour.
    const ColorScheme scheme = ui.environment().colorScheme;
    using platform::ui::testing::pixelsNear;
    EXPECT_GT(pixelsNear(picture, areaOf(*w, Query::withSymbol("checkmark.circle.fill"), picture),
                         resolve(Color::green_(), scheme)),
              10);
    EXPECT_GT(pixelsNear(picture, areaOf(*w, Query::withSymbol("xmark.circle"), picture),
                         resolve(Color::orange(), scheme)),
              10);
    EXPECT_EQ(pixelsNear(picture, areaOf(*w, Query::withSymbol("xmark.circle"), picture),
                         resolve(Color::green_(), scheme)),
              0);
    for (const char* link : {"GitHub", "Grant"}) {
        EXPECT_GT(pixelsNear(picture, areaOf(*w, Query::withText(link), picture), resolve(Color::accent(), scheme)), 10)
            << link;
    }
}

}  // namespace
}  // namespace dravel
