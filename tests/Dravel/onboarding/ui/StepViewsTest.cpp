#include "OnboardingFixture.h"

#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/onboarding/ui/CustomRulesEditor.h"
#include "Dravel/onboarding/ui/OnboardingKeycapHero.h"
#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/WelcomePersonalizeStepView.h"
#include "Dravel/onboarding/ui/WelcomeTemplateStepView.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Platform/ui/ViewHost.h"
#include "tests/Platform/ui/RenderedPixels.h"

namespace dravel {
namespace {

using namespace platform::ui;

class StepViewsTest : public OnboardingFixture {
protected:
    void openAt(WelcomeStep step) {
        grantAccessibility();
        defaults.setInteger(OnboardingProgress::progressStepKey, rawValue(step));
        openWelcome();
    }
    std::string keycap(const char* row) { return id(std::string("onboarding.keybind.") + row + ".keycap").text(); }
    bool has(const std::string& identifier) { return find(Query::id(identifier)).has_value(); }
    void press(std::uint16_t keyCode, const std::string& characters) {
        LocalKeyEvent event;
        event.keyCode = keyCode;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        event.timestamp = std::chrono::duration<double>(clock.now().time_since_epoch()).count();
        coordinator().keyMonitors().dispatch(event);
        ui.flush();
    }
};

TEST_F(StepViewsTest, KeybindRowsClearResetAndRecordThroughTheSettings) {
    openAt(WelcomeStep::keybind);
    ASSERT_TRUE(click("onboarding.keybind.acceptWord.clear"));
    EXPECT_EQ(keycap("acceptWord"), "None");
    EXPECT_EQ(id(OnboardingKeycapHero::identifier).text(), "None");
    EXPECT_FALSE(has("onboarding.keybind.acceptWord.clear"));
    ASSERT_TRUE(click("onboarding.keybind.acceptWord.reset"));
    EXPECT_EQ(keycap("acceptWord"), "Tab");
    EXPECT_FALSE(has("onboarding.keybind.acceptWord.reset"));

    // Double tap for the whole suggestion reads the key twice; clearing the
    // accept-word key turns it to None.
    settings().shortcuts().useDoubleTapForFullAcceptance();
    ui.flush();
    EXPECT_EQ(keycap("acceptEntireSuggestion"), "Tab Tab");
    ASSERT_TRUE(click("onboarding.keybind.acceptWord.clear"));
    EXPECT_EQ(keycap("acceptEntireSuggestion"), "None");
    settings().shortcuts().resetAcceptanceBinding();
    settings().shortcuts().resetFullAcceptanceShortcut();
    ui.flush();

    // Recording Tab for the toggle is refused; Escape ends recording.
    ASSERT_TRUE(click("onboarding.keybind.toggle.change"));
    EXPECT_FALSE(has("onboarding.keybind.toggle.change"));
    press(48, "\t");
    EXPECT_EQ(id("key-recorder.prompt").text(), "Already used by Accept Word. Try another key.");
    EXPECT_EQ(keycap("toggle"), "None");
    press(53, "\x1b");
    EXPECT_TRUE(has("onboarding.keybind.toggle.change"));
    EXPECT_EQ(keycap("toggle"), "None");

    // Changing a second row moves the recording there.
    ASSERT_TRUE(click("onboarding.keybind.toggle.change"));
    ASSERT_TRUE(click("onboarding.keybind.acceptWord.change"));
    EXPECT_TRUE(has("onboarding.keybind.toggle.change"));
    EXPECT_FALSE(has("onboarding.keybind.acceptWord.change"));
}

TEST_F(StepViewsTest, TheInlinePredictionCalloutFollowsTheSystemSettingAndOpensKeyboardSettings) {
    world.power().inlinePrediction = true;
    openAt(WelcomeStep::keybind);
    ASSERT_TRUE(has(InlinePredictionCallout::identifier));
    ASSERT_TRUE(click(InlinePredictionCallout::buttonIdentifier));
    ASSERT_TRUE(click(InlinePredictionCallout::buttonIdentifier));
    ASSERT_EQ(ui.openedURLs().size(), 2u);
    EXPECT_EQ(ui.openedURLs().back(), SystemInlinePredictionMonitor::keyboardSettingsURL);

    // Turned off in System Settings; coming back re-reads it.
    world.power().inlinePrediction = false;
    world.desktop().launch({.bundleIdentifier = "com.apple.TextEdit", .name = "TextEdit"});
    world.desktop().activate(world.desktop().launch({.bundleIdentifier = "com.example.other", .name = "Other"}).processIdentifier());
    ui.flush();
    EXPECT_FALSE(has(InlinePredictionCallout::identifier));
}

TEST_F(StepViewsTest, PersonalizeStoresTheNameAsTypedAndTheLanguagesThroughTheEditor) {
    openAt(WelcomeStep::personalize);
    auto field = id(WelcomePersonalizeStepView::nameFieldIdentifier);
    ASSERT_TRUE(field.type("  Ada "));
    ui.flush();
    EXPECT_EQ(settings().userName().get(), "  Ada ");
    EXPECT_EQ(defaults.string("dravelUserName"), "  Ada ");
    ASSERT_TRUE(field.clear());
    ui.flush();
    EXPECT_EQ(defaults.string("dravelUserName"), "") << "an empty name is stored, not removed";
    EXPECT_TRUE(shows("English"));
    EXPECT_FALSE(shows("Reset"));
}

TEST_F(StepViewsTest, AnUnavailableAppleIntelligenceCardIsDimmedAndIgnoresClicks) {
    openAt(WelcomeStep::templateStep);
    auto apple = id(WelcomeTemplateStepView::appleIntelligenceIdentifier);
    EXPECT_FALSE(apple.isEnabled());
    EXPECT_NEAR(apple.opacity(), 0.55, 1e-9);
    EXPECT_EQ(id(std::string(WelcomeTemplateStepView::appleIntelligenceIdentifier) + ".subtitle").text(),
              env().foundationModelAvailabilityService().state().get().message);
    EXPECT_FALSE(apple.click());
    EXPECT_EQ(flow().selectedEngine(), SuggestionEngineKind::llamaOpenSource);
}

TEST_F(StepViewsTest, ADisabledTemplateCardIgnoresClicksButItsFeatureListStillOpens) {
    grantAccessibility();
    defaults.setInteger(OnboardingProgress::progressStepKey, rawValue(WelcomeStep::templateStep));
    openWelcome(4 * GiB);
    auto card = id("onboarding.template.powerful");
    EXPECT_NEAR(card.opacity(), 0.55, 1e-9);
    EXPECT_FALSE(id("onboarding.template.powerful.choose").isEnabled());
    EXPECT_EQ(id("onboarding.template.powerful.warning").text(),
              "Needs more memory than this Mac has (uses a ~5.0 GB model).");
    EXPECT_TRUE(id("onboarding.template.quick").find(Query::withText("Recommended")));
    EXPECT_FALSE(card.find(Query::withText("Suggestion length")));
    ASSERT_TRUE(click("onboarding.template.powerful.features"));
    EXPECT_TRUE(id("onboarding.template.powerful").find(Query::withText("12-20 words")));
    EXPECT_TRUE(id("onboarding.template.powerful").find(Query::withText("Hide details")));
    ASSERT_TRUE(click("onboarding.template.powerful.features"));
    EXPECT_TRUE(id("onboarding.template.powerful").find(Query::withText("What's included")));
    EXPECT_FALSE(id("onboarding.template.powerful").find(Query::withText("12-20 words")));
    EXPECT_FALSE(flow().selectedTemplate());
}

// The template step in the window's own width: each card's tagline keeps
// to one line where it has the room; the chosen card's focus ring goes
// round the whole card, its download button included.
TEST_F(StepViewsTest, TemplateCardsKeepTheirTaglinesWholeAndRingTheWholeCard) {
    openAt(WelcomeStep::templateStep);
    flow().selectTemplate(OnboardingTemplate::everyday);
    ui.flush();
    for (auto t : kAllOnboardingTemplates) {
        const NodeRef card = id(TemplateCard::identifier(t));
        for (const NodeRef& text : card.findAll(Query::ofKind(NodeKind::text))) {
            if (text.font().pointSize() != 12 || text.frame().height() > 30) continue;
            const double whole = ui.measurer().measure(text.text(), text.font(), std::nullopt, 1).size.width;
            if (whole < card.frame().width() - 120) EXPECT_EQ(text.node()->lineCount, 1) << text.text();
        }
    }
    const std::string everyday = TemplateCard::identifier(OnboardingTemplate::everyday);
    window().host()->setFocusedControl(id(everyday + ".choose").identity(), true);
    platform::ui::Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(window(), 1);
    ASSERT_TRUE(bitmap);
    const Rect card = id(everyday).frame();
    ASSERT_TRUE(card.contains(id(TemplateCard::downloadIdentifier(OnboardingTemplate::everyday)).frame()));
    const double contentTop = window().frame().height() - window().contentRect().height();
    int ring = 0;
    for (int y = static_cast<int>(contentTop + card.maxY()); y < static_cast<int>(contentTop + card.maxY()) + 5; ++y)
        for (int x = static_cast<int>(card.midX()) - 30; x < static_cast<int>(card.midX()) + 30; ++x) {
            const auto p = platform::ui::testing::pixelColour(*bitmap, x, y);
            if (p.b - p.r > 0.3) ++ring;
        }
    EXPECT_GT(ring, 30) << "the ring runs along the card's bottom edge";
}

TEST_F(StepViewsTest, CustomRulesEditorCapsFiltersAndResets) {
    build();
    WindowConfig config;
    config.contentRect = platform::Rect(0, 0, 560, 600);
    Window rules(ui, config);
    rules.setContent(CustomRulesEditor{settings(), true}.body());
    rules.orderFront();
    ui.flush();
    auto in = [&](const Query& q) { return inspect.find(rules, q); };
    EXPECT_TRUE(in(Query::withText("Use British spelling")));
    settings().addCustomRule("use british spelling");
    ui.flush();
    EXPECT_FALSE(in(Query::withText("Use British spelling"))) << "offered no more, ignoring case";
    settings().addCustomRule("Use British Spelling");
    EXPECT_EQ(settings().customRules().get().size(), 1u) << "a case-insensitive duplicate";
    EXPECT_EQ(CustomRulesEditor::suggestions(settings().customRules().get()).size(), 11u);
    for (int i = 0; i < 12; ++i) settings().addCustomRule("Rule " + std::to_string(i));
    ui.flush();
    EXPECT_EQ(settings().customRules().get().size(), 10u);
    EXPECT_TRUE(in(Query::withText("Rule limit reached")));
    ASSERT_TRUE(in(Query::withText("Reset"))->click());
    ui.flush();
    EXPECT_TRUE(settings().customRules().get().empty());
    EXPECT_FALSE(in(Query::withText("Reset")));
}

}  // namespace
}  // namespace dravel
