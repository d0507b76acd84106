#include "OnboardingFixture.h"

#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/WelcomeKeybindStepView.h"
#include "Dravel/onboarding/ui/WelcomePersonalizeStepView.h"
#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/onboarding/ui/WelcomeTemplateStepView.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using K = OnboardingProgress;

class WelcomeFlowTest : public OnboardingFixture {
protected:
    std::string stepShown() {
        for (WelcomeStep s : kAllWelcomeSteps)
            if (find(Query::id("onboarding.step." + std::string(toString(s))))) return toString(s);
        return "none";
    }
    std::string quickFile() { return DownloadableRuntimeModel::catalog()[0].filename; }
};

TEST_F(WelcomeFlowTest, FirstLaunchWalksEveryStepToDone) {
    build();
    delegate->applicationDidFinishLaunching();
    ui.flush();
    ASSERT_TRUE(coordinator().welcomeWindow()) << "a first launch opens the welcome window";
    EXPECT_EQ(window().title(), "Welcome to Dravel");
    // One steady frame for every step: the tallest step's.
    EXPECT_EQ(window().contentRect().height(), 740);
    const platform::Rect frame = window().frame();

    // Welcome: the introduction, no pips, no navigation bar.
    EXPECT_EQ(stepShown(), "welcome");
    EXPECT_TRUE(shows("Welcome to Dravel"));
    EXPECT_TRUE(shows("Local-first"));
    EXPECT_FALSE(find(Query::id("onboarding.progress")));
    EXPECT_FALSE(find(Query::id("onboarding.navigation.continue")));
    EXPECT_TRUE(defaults.keys().empty() || !defaults.object(K::progressStepKey)) << "welcome is never stored";

    // Permissions: Continue waits for Accessibility.
    ASSERT_TRUE(click(WelcomeStepContent::getStartedIdentifier));
    EXPECT_EQ(stepShown(), "permissions");
    EXPECT_EQ(id("onboarding.progress").accessibilityLabel(), "Step 1 of 4");
    EXPECT_EQ(storedStep(), 1);
    EXPECT_EQ(window().frame(), frame);
    EXPECT_FALSE(continueButton().isEnabled());
    EXPECT_EQ(continueButton().helpText(), "Grant all permissions to continue.");
    grantAccessibility();
    EXPECT_TRUE(continueButton().isEnabled());
    EXPECT_EQ(continueButton().helpText(), "");

    // Template: nothing chosen yet, so "Set up later" is open.
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    EXPECT_EQ(stepShown(), "template");
    EXPECT_EQ(id("onboarding.progress").accessibilityLabel(), "Step 2 of 4");
    EXPECT_EQ(window().frame(), frame);
    EXPECT_EQ(continueButton().title(), "Set up later");
    EXPECT_TRUE(continueButton().isEnabled());
    // The local engine on 16 GiB: everyday is recommended, nothing warned.
    EXPECT_TRUE(id(TemplateCard::identifier(OnboardingTemplate::everyday)).find(Query::withText("Recommended")));
    EXPECT_TRUE(id("onboarding.template.everyday.engine").find(Query::withText("glimbo-2-base \u00B7 ~4.5 GB download")));

    // Choosing Quick writes its settings; its button downloads its model
    // from the hub.
    ASSERT_TRUE(click("onboarding.template.quick.choose"));
    EXPECT_EQ(settings().selectedWordCountPreset().get(), SuggestionWordCountPreset::twoToFour);
    EXPECT_FALSE(settings().isClipboardContextEnabled().get());
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(hub.requests(), 0u);
    ASSERT_TRUE(click(TemplateCard::downloadIdentifier(OnboardingTemplate::quick)));
    EXPECT_EQ(continueButton().title(), "Continue");
    EXPECT_TRUE(continueButton().isEnabled()) << "open as soon as the download runs";
    ASSERT_TRUE(pumpUntil([&] {
        auto s = flow().templateDownloadState();
        return s && s->kind == ModelDownloadState::Kind::downloaded;
    }));
    EXPECT_TRUE(std::filesystem::exists(modelsFolder() / quickFile()));
    ASSERT_TRUE(pumpUntil([&] { return env().runtimeModel().selectedModelFilename().get() == quickFile(); }))
        << "the downloaded model is selected once the runtime lists it";
    EXPECT_TRUE(id("onboarding.template.quick.download").find(Query::withText("Model ready")));

    // Personalize: Continue needs a language.
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    EXPECT_EQ(stepShown(), "personalize");
    EXPECT_EQ(storedStep(), 3);
    ASSERT_TRUE(id(WelcomePersonalizeStepView::nameFieldIdentifier).type("Ada"));
    ui.flush();
    EXPECT_EQ(settings().userName().get(), "Ada");
    settings().setResponseLanguages({});
    ui.flush();
    EXPECT_FALSE(continueButton().isEnabled());
    EXPECT_EQ(continueButton().helpText(), "Add at least one language so Dravel knows what to write in.");
    settings().addResponseLanguage("German");
    ui.flush();
    EXPECT_TRUE(continueButton().isEnabled());

    // Keybind: the three rows with their keys.
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    EXPECT_EQ(stepShown(), "keybind");
    EXPECT_EQ(id("onboarding.progress").accessibilityLabel(), "Step 4 of 4");
    EXPECT_EQ(id(WelcomeKeybindStepView::rowIdentifier(ShortcutAction::acceptWord) + ".keycap").text(), "Tab");
    EXPECT_EQ(id(WelcomeKeybindStepView::rowIdentifier(ShortcutAction::acceptEntireSuggestion) + ".keycap").text(), "`");
    EXPECT_EQ(id(WelcomeKeybindStepView::rowIdentifier(ShortcutAction::toggleGlimbo) + ".keycap").text(), "None");
    EXPECT_FALSE(find(Query::id("onboarding.keybind.acceptWord.reset")));
    EXPECT_TRUE(find(Query::id("onboarding.keybind.acceptWord.clear")));
    EXPECT_FALSE(find(Query::id("onboarding.keybind.toggle.clear")));

    // Done: the summary, the ready model and the final button.
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    EXPECT_EQ(stepShown(), "done");
    EXPECT_EQ(storedStep(), 5);
    EXPECT_FALSE(find(Query::id("onboarding.progress")));
    EXPECT_EQ(id(DoneStepContent::titleIdentifier).text(), "You're all set");
    EXPECT_EQ(id(DoneStepContent::sentenceIdentifier).text(),
              "Start typing anywhere.\nPress Tab to accept a word, ` for the full suggestion.");
    EXPECT_TRUE(id(DoneStepContent::statusIdentifier).text().find("Your model is ready") != std::string::npos ||
                id(DoneStepContent::statusIdentifier).title() == "Your model is ready");
    ASSERT_TRUE(click(DoneStepContent::finishIdentifier));
    runLoop.drain();
    EXPECT_FALSE(coordinator().welcomeWindow());
    EXPECT_EQ(defaults.integer(K::completedVersionKey), 2);
    EXPECT_FALSE(defaults.object(K::progressStepKey));
    delegate->applicationWillTerminate();
}

TEST_F(WelcomeFlowTest, ClosingResumesAtTheFurthestStepAndGoingBackSlidesFromTheLeadingEdge) {
    grantAccessibility();
    openWelcome();
    ASSERT_TRUE(click(WelcomeStepContent::getStartedIdentifier));
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    ASSERT_TRUE(click("onboarding.navigation.continue"));  // set up later
    EXPECT_FALSE(flow().selectedTemplate());
    EXPECT_EQ(stepShown(), "personalize");

    ui.clearTransactions();
    ASSERT_TRUE(click("onboarding.navigation.back"));
    EXPECT_EQ(stepShown(), "template");
    EXPECT_EQ(storedStep(), 3) << "going back never lowers the furthest step";
    bool slidFromLeading = false;
    for (const auto& t : ui.transactions()) {
        EXPECT_EQ(t.animation.curve, AnimationCurve::spring);
        if (auto* c = t.find("onboarding.step.template"); c && c->transition)
            slidFromLeading = c->kind == TransactionChange::Kind::inserted &&
                              c->transition->describeInsertion() == "move(leading)+opacity";
    }
    EXPECT_TRUE(slidFromLeading);

    window().close();
    runLoop.drain();
    EXPECT_FALSE(coordinator().welcomeWindow());
    EXPECT_EQ(defaults.integer(K::completedVersionKey), 0);
    coordinator().showWelcome();
    ui.flush();
    EXPECT_EQ(stepShown(), "personalize") << "the furthest step";
}

TEST_F(WelcomeFlowTest, ReducedMotionChangesStepsWithoutAnimationAndRevealsAtOnce) {
    ui.setReduceMotion(true);
    openWelcome();
    ui.clearTransactions();
    ASSERT_TRUE(click(WelcomeStepContent::getStartedIdentifier));
    EXPECT_EQ(stepShown(), "permissions");
    for (const auto& t : ui.transactions()) EXPECT_NE(t.animation.curve, AnimationCurve::spring) << t.sequence;
    EXPECT_DOUBLE_EQ(must(Query::withText("Two quick permissions")).opacity(), 1.0);
}

TEST_F(WelcomeFlowTest, ShowingTwiceKeepsOneWindowAndAReturningUserStartsAtTheStoredStep) {
    defaults.setInteger(K::completedVersionKey, 2);
    openWelcome();
    platform::ui::Window* first = coordinator().welcomeWindow();
    ASSERT_TRUE(click(WelcomeStepContent::getStartedIdentifier));
    coordinator().showWelcome();
    ui.flush();
    EXPECT_EQ(coordinator().welcomeWindow(), first);
    EXPECT_EQ(stepShown(), "permissions") << "the open flow keeps its state";
    EXPECT_TRUE(flow().isReturningUser());

    // A stored step that names none opens the first step.
    window().close();
    runLoop.drain();
    defaults.setInteger(K::progressStepKey, 9);
    coordinator().showWelcome();
    ui.flush();
    EXPECT_EQ(stepShown(), "welcome");
}

TEST_F(WelcomeFlowTest, TheWindowFitsTheVisibleScreenAndStaysInsideIt) {
    openWelcome();
    // Within half a point nothing moves.
    const platform::Rect before = window().frame();
    coordinator().resizeWelcomeWindow(platform::Size(640, window().contentRect().height() + 0.4));
    EXPECT_EQ(window().frame(), before);

    ui.windows().setVisibleFrame(platform::Rect(0, 0, 1440, 700));
    EXPECT_EQ(coordinator().fittedContentSize(platform::Size(640, 740), window()), platform::Size(640, 624));
    EXPECT_EQ(coordinator().fittedContentSize(platform::Size(640, 500), window()), platform::Size(640, 500));

    // Dragged to the bottom of a screen that cannot hold it, the window
    // takes the height there is (whatever step asked) and moves up to stay
    // 24 points inside.
    window().setFrame(platform::Rect(100, 0, before.width(), before.height()));
    coordinator().resizeWelcomeWindow(platform::Size(640, 600));
    EXPECT_EQ(window().frame().minY(), 24);
    EXPECT_EQ(window().contentRect().height(), 624);
    EXPECT_TRUE(window().lastFrameChangeAnimated()) << "steps resize the window smoothly";
    ui.windows().setVisibleFrame(std::nullopt);
}

TEST_F(WelcomeFlowTest, TheWindowHasAFullSizeContentViewUnderAHiddenTransparentTitleBarAndMovesByItsBackground) {
    openWelcome();
    Window& w = window();
    EXPECT_TRUE(w.styleMask() & WindowStyle::fullSizeContentView);
    EXPECT_TRUE(w.styleMask() & WindowStyle::titled);
    EXPECT_FALSE(w.styleMask() & (WindowStyle::resizable | WindowStyle::miniaturizable));
    EXPECT_EQ(w.titleVisibility(), TitleVisibility::hidden);
    EXPECT_TRUE(w.titlebarAppearsTransparent());
    EXPECT_EQ(w.contentViewFrame(), w.frame()) << "the content view runs under the title bar";
    EXPECT_EQ(w.contentRect().height(), w.frame().height() - Window::titleBarHeight);
    const platform::Rect before = w.frame();
    ASSERT_TRUE(w.dragBackground(platform::Point{40, -30}));
    EXPECT_EQ(w.frame(), platform::Rect(before.minX() + 40, before.minY() - 30, before.width(), before.height()));

    // Drawn without its title.
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(w, 1);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "onboarding-window-chrome.png"));
    const int titleWidth = 160;
    const platform::ui::testing::BitmapArea titleArea{(bitmap->width - titleWidth) / 2, 4,
                                                      (bitmap->width + titleWidth) / 2,
                                                      static_cast<int>(Window::titleBarHeight) - 4};
    EXPECT_EQ(platform::ui::testing::inkPixels(*bitmap, titleArea,
                                               platform::ui::testing::commonColour(*bitmap, titleArea)),
              0);
}

TEST_F(WelcomeFlowTest, TheWindowFitsAndStaysOnItsOwnScreen) {
    openWelcome();
    // A short primary screen and a tall second one to its right.
    ui.windows().setVisibleFrame(platform::Rect(0, 0, 1440, 700));
    const platform::Rect second(1440, 0, 1920, 1080), secondVisible(1440, 0, 1920, 1050);
    ui.windows().setOtherScreens({WindowScreen{second, secondVisible}});
    Window& w = window();
    const double width = w.frame().width();
    w.setFrame(platform::Rect(2000, 100, width, w.frame().height()));

    // Fitted to the second screen: 1050 - 28 - 48 = 974 points are free.
    EXPECT_EQ(coordinator().fittedContentSize(platform::Size(640, 740), w), platform::Size(640, 740));
    EXPECT_EQ(coordinator().fittedContentSize(platform::Size(640, 1000), w), platform::Size(640, 974));
    // Kept inside the second screen, not pulled back onto the primary one.
    coordinator().resizeWelcomeWindow(platform::Size(640, 740));
    EXPECT_EQ(w.contentRect().height(), 740);
    EXPECT_GE(w.frame().minX(), secondVisible.minX() + 24);
    // A step's request never moves the window; a screen that shrank does.
    w.setFrame(platform::Rect(3300, 100, width, w.frame().height()));
    coordinator().resizeWelcomeWindow(platform::Size(640, 700));
    EXPECT_EQ(w.frame().minX(), 3300);
    ui.windows().setOtherScreens({WindowScreen{second, platform::Rect(1440, 0, 1920, 700)}});
    coordinator().resizeWelcomeWindow(platform::Size(640, 700));
    EXPECT_EQ(w.frame().maxX(), secondVisible.maxX() - 24);
    EXPECT_EQ(w.contentRect().height(), 624);

    // Off every screen: the main screen's (the primary's, no window is key
    // elsewhere) visible frame.
    w.resignKey();
    w.setFrame(platform::Rect(-5000, -5000, width, w.frame().height()));
    EXPECT_EQ(coordinator().fittedContentSize(platform::Size(640, 740), w), platform::Size(640, 624));
    ui.windows().setOtherScreens({});
    ui.windows().setVisibleFrame(std::nullopt);
}

}  // namespace
}  // namespace dravel

namespace dravel {
namespace {

using namespace platform::ui;

class WelcomeFromSettingsTest : public OnboardingFixture {};

TEST_F(WelcomeFromSettingsTest, TheGeneralPaneReopensOnboardingForAReturningUserAtTheFirstStep) {
    defaults.setInteger(OnboardingProgress::completedVersionKey, 2);
    build();
    delegate->applicationDidFinishLaunching();
    ui.flush();
    EXPECT_FALSE(coordinator().welcomeWindow()) << "completed: no welcome window at launch";
    delegate->showSettingsWindow();
    ui.flush();
    Window& settingsWindow = *env().settingsCoordinator().window();
    ASSERT_TRUE(inspect.find(settingsWindow, Query::id("settings.category.general"))->click());
    ui.flush();
    ASSERT_TRUE(inspect.find(settingsWindow, Query::withText("Open Welcome Guide"))->click());
    ui.flush();
    ASSERT_TRUE(coordinator().welcomeWindow());
    EXPECT_TRUE(flow().isReturningUser());
    EXPECT_EQ(flow().step(), WelcomeStep::welcome);
    delegate->applicationWillTerminate();
}

// The last step says where Dravel's menu is: in the panel's status area
// where the desktop shows the icon, and, where it shows none, that the menu
// opens at the pointer when Dravel is started again; never "click the cat"
// where there is no cat to click.
TEST_F(WelcomeFlowTest, TheDoneStepSaysHowToReachTheMenuWithOrWithoutAStatusArea) {
    build();
    delegate->applicationDidFinishLaunching();
    ui.flush();
    flow().go(WelcomeStep::done);
    ui.flush();
    EXPECT_EQ(id(DoneStepContent::menuCardTextIdentifier).text(),
              "Click the cat to pause suggestions, switch models, or open Settings.");
    ui.statusAreaShown().set(false);
    ui.flush();
    EXPECT_EQ(id(DoneStepContent::menuCardTitleIdentifier).text(), DoneStepContent::noStatusAreaTitle);
    EXPECT_EQ(id(DoneStepContent::menuCardTextIdentifier).text(), DoneStepContent::noStatusAreaText);
    EXPECT_FALSE(shows("Click the cat to pause suggestions, switch models, or open Settings."));
}

}  // namespace
}  // namespace dravel
