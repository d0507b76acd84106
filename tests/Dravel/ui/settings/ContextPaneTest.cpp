#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/settings/SuggestionSettingsStore.h"
#include "Dravel/ui/settings/ContextPaneView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/KeyboardFocus.h"

namespace dravel {
namespace {

using namespace platform::ui;

// The Context pane of the settings window: the notes with their counter and
// "Clear", the engine line, and the live field, which is a field of this
// program's window on the simulated desktop.
class ContextPaneTest : public SettingsWindowFixture {
protected:
    void showPane() {
        open();
        ASSERT_TRUE(pick(SettingsCategory::context));
    }
    NodeRef notes() { return must(Query::id("settings.context.notes")); }
    NodeRef counter() { return must(Query::id("settings.context.notes.counter")); }
    bool counterIsOrange() {
        return counter().foreground() == resolve(Paint(Color::orange()), ui.environment().colorScheme, Color::accent());
    }
    // The live field as the desktop's Accessibility sees it.
    sim::SimElement* liveElement() {
        sim::SimApplication* app = world.desktop().application(4242);
        if (!app) return nullptr;
        sim::SimElement* found = nullptr;
        auto walk = [&](auto& self, sim::SimElement& e) -> void {
            auto id = e.attributes.find("AXIdentifier");
            if (id != e.attributes.end() && id->second == platform::AXAttributeValue(std::string(
                                                                ContextPaneView::livePreviewIdentifier)))
                found = &e;
            for (const auto& c : e.children()) self(self, *c);
        };
        walk(walk, app->root());
        return found;
    }
};

std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(ContextPaneTest, NotesAreCutAtTheLimitAndTheCounterTurnsOrangeNearIt) {
    showPane();
    EXPECT_EQ(counter().text(), "0 / 1200 characters");
    EXPECT_FALSE(must(Query::id("settings.context.notes.clear")).isEnabled());

    struct Case {
        std::size_t typed;
        std::string counter;
        bool orange;
    };
    const Case cases[] = {
        {1079, "1079 / 1200 characters", false},
        {1080, "1080 / 1200 characters", true},
        {1500, "1200 / 1200 characters", true},
    };
    for (const auto& c : cases) {
        settings().setExtendedContext(letters(c.typed - 1));
        ui.flush();
        ASSERT_TRUE(notes().type("z"));  // the last character through the editor
        EXPECT_EQ(counter().text(), c.counter);
        EXPECT_EQ(counterIsOrange(), c.orange) << c.typed;
    }
    EXPECT_EQ(settings().extendedContext().get(), letters(1200));
    EXPECT_EQ(defaults.string(settings_keys::extendedContext), letters(1200));

    // Characters are what the user sees: a flag of two scalars and a letter
    // with a combining accent count once each.
    settings().setExtendedContext("\U0001F1E9\U0001F1EA cafe\u0301");
    ui.flush();
    EXPECT_EQ(counter().text(), "6 / 1200 characters");
}

TEST_F(ContextPaneTest, ClearEmptiesTheNotesAndRemovesTheStoredKey) {
    settings().setExtendedContext("Glossary: ACME means the client.");
    ASSERT_TRUE(defaults.contains(settings_keys::extendedContext));
    showPane();
    ASSERT_TRUE(must(Query::id("settings.context.notes.clear")).click());
    EXPECT_EQ(settings().extendedContext().get(), "");
    EXPECT_FALSE(defaults.contains(settings_keys::extendedContext));
    EXPECT_FALSE(must(Query::id("settings.context.notes.clear")).isEnabled());
    EXPECT_EQ(notes().text(), "");
    for (auto* w : ui.windows().all()) EXPECT_NE(w->sheetParent(), &window()) << "no confirmation";
}

TEST_F(ContextPaneTest, TheEngineLineAndPrivacyNoteFollowTheSelectedEngine) {
    showPane();
    struct Case {
        SuggestionEngineKind engine;
        std::string name;
        std::string note;
    };
    const Case cases[] = {
        {SuggestionEngineKind::openAICompatible, "Local Endpoint",
         "Dravel doesn't save this text, but like any other field it's sent to your configured endpoint, which may "
         "keep it."},
        {SuggestionEngineKind::appleIntelligence, "Apple Intelligence",
         "Nothing here is saved or shared; it only exercises the on-device model."},
        {SuggestionEngineKind::llamaOpenSource, "Open Source",
         "Nothing here is saved or shared; it only exercises the on-device model."},
    };
    for (const auto& c : cases) {
        settings().setSelectedEngine(c.engine);
        ui.flush();
        EXPECT_EQ(must(Query::id("settings.context.engine")).text(), c.name);
        EXPECT_EQ(must(Query::id("settings.context.privacy")).text(), c.note);
    }
}

TEST_F(ContextPaneTest, TheLiveFieldIsAFieldOfTheProgramsWindowOnTheDesktop) {
    showPane();
    auto field = must(Query::id(ContextPaneView::livePreviewIdentifier));
    EXPECT_EQ(field.accessibilityLabel(), "Live preview input");
    sim::SimElement* element = liveElement();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role, "AXTextArea");
    EXPECT_GE(field.frame().height(), 132);
    ASSERT_TRUE(element->frame);
    // Where the window shows it, in the desktop's space (y down).
    const Rect screen = field.screenFrame();
    EXPECT_EQ(*element->frame, Rect(screen.minX(), 900 - screen.maxY(), screen.width(), screen.height()));
    EXPECT_EQ(element->window()->attributes.at("AXTitle"), platform::AXAttributeValue(window().title()));

    // A click focuses it and brings the program to the front; keys type there.
    ASSERT_TRUE(field.click());
    ASSERT_TRUE(world.desktop().frontmost());
    EXPECT_EQ(world.desktop().frontmost()->processIdentifier(), 4242);
    EXPECT_EQ(world.desktop().frontmost()->focusedElement, element);
    world.keyboard().typeText("Hello there");
    EXPECT_EQ(element->valueUTF8(), "Hello there");

    // Focus moving to another control of the window leaves the field.
    KeyboardFocus::of(window()).focus("settings.context.notes");
    EXPECT_NE(world.desktop().frontmost()->focusedElement, element);
    world.keyboard().typeText("!");
    EXPECT_EQ(element->valueUTF8(), "Hello there");

    // The field goes with the pane; the desktop forgets it.
    ASSERT_TRUE(pick(SettingsCategory::emoji));
    EXPECT_FALSE(liveElement());
}

}  // namespace
}  // namespace dravel
