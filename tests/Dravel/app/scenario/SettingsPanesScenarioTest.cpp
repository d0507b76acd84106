#include "AppScenarioFixture.h"

#include "Dravel/ui/settings/ContextPaneView.h"
#include "Dravel/ui/settings/EmojiPaneView.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/Window.h"

using namespace dravel;
using namespace dravel::scenario;
using platform::ui::Query;

namespace {

constexpr std::uint16_t kRightArrowKeyCode = 124;

// The settings window's Emoji and Context panes with the whole application
// on the simulated desktop: what their controls change shows in the
// writing application's field, and the Context pane's live field gets
// suggestions from the (scripted) engine like any other field.
class SettingsPanesScenario : public AppScenario {
protected:
    void SetUp() override {
        AppScenario::SetUp();
        launchWriter();
        launch();
        delegate->showSettingsWindow();
        advance(100);
    }

    platform::ui::Window& settingsWindow() { return *environment().settingsCoordinator().window(); }
    platform::ui::NodeRef node(const std::string& identifier) {
        auto found = inspect.find(settingsWindow(), Query::id(identifier));
        if (!found) throw std::runtime_error("no node " + identifier);
        return *found;
    }
    void click(const std::string& identifier) {
        ASSERT_TRUE(node(identifier).click()) << identifier;
        advance(100);
    }
    void pick(SettingsCategory category) { click("settings.category." + std::string(rawValue(category))); }
    EmojiPickerPanelController& ribbon() { return environment().emojiPickerPanel(); }
    // Back in the writing application, with the field holding `text`.
    void writeIn(const std::string& text) {
        focus(*writer, *field);
        field->setValue(text);
        field->setSelection(TextRange{static_cast<long>(text.size()), 0});
        advance(200);
    }
    // The live field as the desktop's Accessibility sees it.
    sim::SimElement* liveField() {
        sim::SimApplication* own = desktop.application(4242);
        return own ? own->focusedElement : nullptr;
    }

    platform::ui::Inspector inspect{ui};
};

TEST_F(SettingsPanesScenario, TheLivePreviewFieldShowsASuggestionAndTabAcceptsIt) {
    pick(SettingsCategory::context);
    click(ContextPaneView::livePreviewIdentifier);
    sim::SimElement* live = liveField();
    ASSERT_TRUE(live);
    field = live;  // what the scenario types into and reads from now
    ASSERT_EQ(desktop.frontmost()->processIdentifier(), 4242);

    const auto before = composeScreen();
    typeAndWaitForRequest("The weather today is");
    EXPECT_EQ(engine.last()->request.context.precedingText, "The weather today is");
    engine.completeLast(" sunny and warm");
    advance(300);
    ASSERT_EQ(ghostText(), " sunny and warm") << hideReason();
    const auto shown = composeScreen();
    saveArtifact(shown, "settings-live-preview.png");
    const auto caret = overlay().visibleValue()->geometry.caretRect;
    EXPECT_GT(changedPixels(before, shown, rightOfCaret(caret)), 20) << "ghost text ink right of the caret";
    // The caret lies in the live field as the settings window shows it.
    const Rect fieldOnScreen = node(ContextPaneView::livePreviewIdentifier).screenFrame();
    EXPECT_TRUE(fieldOnScreen.contains(platform::Point(caret.midX(), caret.midY())));

    EXPECT_FALSE(press(kTabKey)) << "the accept key is swallowed";
    advance(200);
    EXPECT_EQ(live->valueUTF8(), "The weather today is sunny");

    // Another control of the settings window gets no suggestions.
    const auto requests = engine.requests.size();
    platform::ui::KeyboardFocus::of(settingsWindow()).focus("settings.context.notes");
    advance(200);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(environment().focusModel().snapshot().capability,
              FocusCapability::blocked("Dravel is focused."));
    advance(1000);
    EXPECT_EQ(engine.requests.size(), requests);
}

TEST_F(SettingsPanesScenario, TheEmojiPanesControlsChangeWhatThePickerOffersAndTypes) {
    pick(SettingsCategory::emoji);
    click(EmojiPaneView::chipIdentifier(EmojiSkinTone::dark));
    writeIn("Ok ");
    type(":thumbsup");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    EXPECT_FALSE(press(kTabKey));
    advance(200);
    EXPECT_EQ(field->valueUTF8(), "Ok \U0001F44D\U0001F3FF");

    // The used emoji leads the list until the history is cleared.
    writeIn("");
    type(":smi");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    const auto first = ribbon().model().matches.get().front().entry.aliases.front();
    EXPECT_FALSE(press(kRightArrowKeyCode));
    EXPECT_FALSE(press(kTabKey));
    advance(200);
    const auto used = environment().emojiUsageStore().snapshot().recentAliases.front();
    ASSERT_NE(used, first);
    writeIn("");
    type(":smi");
    advance(200);
    EXPECT_EQ(ribbon().model().matches.get().front().entry.aliases.front(), used);
    EXPECT_FALSE(press(kEscapeKey));
    click("settings.emoji.clear-history");
    writeIn("");
    type(":smi");
    advance(200);
    EXPECT_EQ(ribbon().model().matches.get().front().entry.aliases.front(), first);
    EXPECT_FALSE(press(kEscapeKey));

    // Switched off, a colon and a name stay text.
    click("settings.emoji.picker");
    writeIn("Hi ");
    type(":smi");
    advance(200);
    EXPECT_FALSE(ribbon().isShown());
    EXPECT_EQ(field->valueUTF8(), "Hi :smi");
}

}  // namespace
