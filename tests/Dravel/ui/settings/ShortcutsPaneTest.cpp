#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/AcceptanceModePickerView.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/ShortcutsPaneView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

constexpr std::uint16_t shortcutsTabKey = 48, shortcutsGraveKey = 50, shortcutsF5Key = 96;

class ShortcutsPaneTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        open();
        ASSERT_TRUE(pick(SettingsCategory::shortcuts));
    }
    SuggestionShortcutSettingsModel& shortcuts() { return settings().shortcuts(); }
    // The key cap, the recorder's prompt, or a button of one key row.
    std::optional<NodeRef> inRow(SettingsItem item, const Query& q) { return row(item).find(q); }
    std::string keycap(SettingsItem item) { return inRow(item, Query::id("keycap"))->text(); }
    std::optional<NodeRef> button(SettingsItem item, const char* title) {
        for (const NodeRef& b : row(item).findAll(Query::withRole(Role::button)))
            if (b.title() == title) return b;
        return std::nullopt;
    }
    bool hasButton(SettingsItem item, const char* title) { return button(item, title).has_value(); }
    InteractionResult click(SettingsItem item, const char* title) {
        auto b = button(item, title);
        if (!b) return std::unexpected(InteractionError::notFound);
        auto result = b->click();
        ui.flush();
        return result;
    }
    std::string prompt(SettingsItem item) {
        auto p = inRow(item, Query::id("key-recorder.prompt"));
        return p ? p->text() : std::string();
    }
    std::string description(SettingsItem item, const char* startsWith) {
        for (const NodeRef& t : row(item).findAll(Query::ofKind(NodeKind::text)))
            if (t.text().starts_with(startsWith)) return t.text();
        return {};
    }
};

TEST_F(ShortcutsPaneTest, DefaultsShowClearWhereBoundAndNoReset) {
    using I = SettingsItem;
    EXPECT_TRUE(find(Query::id("settings.pane.shortcuts")));
    EXPECT_EQ(keycap(I::acceptWord), "Tab");
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "`");
    EXPECT_EQ(keycap(I::toggleGlimbo), "None");
    struct Case { SettingsItem item; bool clear; };
    for (const Case c : {Case{I::acceptWord, true}, Case{I::acceptEntireSuggestion, true}, Case{I::toggleGlimbo, false}}) {
        EXPECT_FALSE(hasButton(c.item, "Reset")) << rawValue(c.item);
        EXPECT_EQ(hasButton(c.item, "Clear"), c.clear) << rawValue(c.item);
        EXPECT_TRUE(hasButton(c.item, "Change")) << rawValue(c.item);
    }
    EXPECT_EQ(description(I::acceptEntireSuggestion, "Insert"),
              "Insert the whole remaining suggestion at once. For a double tap, click Change and press Tab twice.");
    EXPECT_TRUE(description(I::tabLeavesSingleLineFields, "In one-line").ends_with("Only applies while Accept Word is Tab."));
    EXPECT_EQ(button(I::acceptEntireSuggestion, "Clear")->helpText(),
              "Unbind this shortcut. No key will accept the whole suggestion at once.");
}

// Two quick presses of Tab on the Accept Entire Suggestion row choose the
// double tap; the row, its description and the Tab row follow, and a single
// press is refused.
TEST_F(ShortcutsPaneTest, DoubleTapOfTabIsChosenByRecording) {
    using I = SettingsItem;
    ASSERT_TRUE(click(I::acceptEntireSuggestion, "Change"));
    press(shortcutsTabKey, 1.0, "\t");
    EXPECT_EQ(prompt(I::acceptEntireSuggestion), "Press Tab again…");
    ui.advance(300ms);
    EXPECT_EQ(prompt(I::acceptEntireSuggestion),
              "Already used by Accept Word. Press it twice quickly for a double tap.");
    EXPECT_FALSE(shortcuts().fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord());
    press(shortcutsTabKey, 2.0, "\t");
    press(shortcutsTabKey, 2.1, "\t");
    EXPECT_TRUE(shortcuts().fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord());
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "Tab Tab");
    EXPECT_TRUE(hasButton(I::acceptEntireSuggestion, "Change")) << "recording ended";
    EXPECT_TRUE(hasButton(I::acceptEntireSuggestion, "Reset"));
    EXPECT_EQ(description(I::acceptEntireSuggestion, "Press"),
              "Press Tab twice quickly to insert the whole suggestion. A single press still inserts the next word.");
    EXPECT_EQ(description(I::tabLeavesSingleLineFields, "In one-line"),
              "In one-line fields such as form inputs, Tab moves to the next field instead of accepting. Chat apps and "
              "editors keep accepting with Tab. While Accept Entire Suggestion is Tab Tab, Tab keeps accepting so the "
              "double tap can complete, except in apps with their own Accept Entire Suggestion key.");

    // The mode picker changes the word of the description.
    ASSERT_TRUE(must(Query::id(AcceptanceModePickerView::pickerIdentifier)).pick("Phrase"));
    ui.flush();
    EXPECT_EQ(settings().acceptanceGranularity().get(), AcceptanceGranularity::phrase);
    EXPECT_EQ(defaults.string("dravelAcceptanceGranularity"), "phrase");
    EXPECT_TRUE(description(I::acceptEntireSuggestion, "Press").ends_with("inserts the next phrase."));

    // Clearing the accept-word key leaves nothing to double-tap.
    ASSERT_TRUE(click(I::acceptWord, "Clear"));
    EXPECT_EQ(keycap(I::acceptWord), "None");
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "None");
    EXPECT_FALSE(hasButton(I::acceptEntireSuggestion, "Clear"));
    EXPECT_EQ(description(I::acceptEntireSuggestion, "Insert"), "Insert the whole remaining suggestion in one keystroke.");
}

// A key another action uses is refused with that action's title; nothing
// is stored and the recorder keeps listening.
TEST_F(ShortcutsPaneTest, ConflictingKeysAreRefusedWithTheOtherActionsTitle) {
    using I = SettingsItem;
    struct Case { SettingsItem row; std::uint16_t key; const char* characters; const char* owner; };
    for (const Case c : {Case{I::acceptWord, shortcutsGraveKey, "`", "Accept Entire Suggestion"},
                         Case{I::toggleGlimbo, shortcutsTabKey, "\t", "Accept Word"}}) {
        const auto before = std::make_tuple(shortcuts().acceptanceBinding().get(),
                                            shortcuts().fullAcceptanceShortcut().get(),
                                            shortcuts().globalToggleBinding().get());
        ASSERT_TRUE(click(c.row, "Change"));
        press(c.key, 1, c.characters);
        EXPECT_EQ(prompt(c.row), "Already used by " + std::string(c.owner) + ". Try another key.") << rawValue(c.row);
        EXPECT_EQ(std::make_tuple(shortcuts().acceptanceBinding().get(), shortcuts().fullAcceptanceShortcut().get(),
                                  shortcuts().globalToggleBinding().get()),
                  before);
        press(53, 2);  // Escape ends the recording
        EXPECT_TRUE(hasButton(c.row, "Change")) << rawValue(c.row);
    }
}

// Every key row records, resets and clears through the settings model, and
// the change shows in the row at once.
TEST_F(ShortcutsPaneTest, RowsRecordResetAndClear) {
    using I = SettingsItem;
    ASSERT_TRUE(click(I::acceptWord, "Change"));
    press(shortcutsF5Key, 1, {}, platform::kEventFlagMaskAlternate);
    EXPECT_EQ(shortcuts().acceptanceBinding().get().keyCode, shortcutsF5Key);
    EXPECT_EQ(shortcuts().acceptanceBinding().get().modifiers, ShortcutModifierMask::option());
    EXPECT_EQ(keycap(I::acceptWord), shortcuts().acceptanceBinding().get().label);
    EXPECT_NE(keycap(I::acceptWord), "Tab");
    EXPECT_TRUE(description(I::acceptEntireSuggestion, "Insert").ends_with("press " + keycap(I::acceptWord) + " twice."));
    ASSERT_TRUE(click(I::acceptWord, "Reset"));
    EXPECT_EQ(shortcuts().acceptanceBinding().get(), SuggestionShortcutBindingSettings::tab());
    EXPECT_FALSE(hasButton(I::acceptWord, "Reset"));

    ASSERT_TRUE(click(I::toggleGlimbo, "Change"));
    press(shortcutsF5Key, 2, {}, platform::kEventFlagMaskCommand);
    EXPECT_EQ(shortcuts().globalToggleBinding().get().keyCode, shortcutsF5Key);
    EXPECT_EQ(keycap(I::toggleGlimbo), shortcuts().globalToggleBinding().get().label);
    EXPECT_FALSE(hasButton(I::toggleGlimbo, "Reset"));
    ASSERT_TRUE(click(I::toggleGlimbo, "Clear"));
    EXPECT_EQ(shortcuts().globalToggleBinding().get(), SuggestionShortcutBindingSettings::unassigned());
    EXPECT_EQ(keycap(I::toggleGlimbo), "None");

    ASSERT_TRUE(click(I::acceptEntireSuggestion, "Clear"));
    EXPECT_TRUE(shortcuts().fullAcceptanceShortcut().get().isUnbound());
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "None");
    ASSERT_TRUE(click(I::acceptEntireSuggestion, "Reset"));
    EXPECT_TRUE(shortcuts().fullAcceptanceShortcut().get().isDefault());

    auto tab = must(Query{.text = std::string("Tab Moves to Next Field"), .role = Role::switchControl});
    const bool before = shortcuts().tabLeavesSingleLineFields().get();
    ASSERT_TRUE(tab.toggle());
    ui.flush();
    EXPECT_EQ(shortcuts().tabLeavesSingleLineFields().get(), !before);
    EXPECT_EQ(defaults.boolValue("dravelTabLeavesSingleLineFields"), !before);
    EXPECT_EQ(must(Query{.text = std::string("Tab Moves to Next Field"), .role = Role::switchControl}).isOn(), !before);
}

// At the narrowest the window goes, every key row with a long shortcut
// keeps its buttons' titles whole on one line ("Change", never "Chan-" over
// "ge") inside the pane: the description beside them wraps instead.
TEST_F(ShortcutsPaneTest, LongShortcutsKeepTheirButtonsWholeInTheNarrowestWindow) {
    using I = SettingsItem;
    window().setContentRect(Rect(10, 10, SettingsCoordinator::minimumWidth, SettingsCoordinator::minimumHeight));
    const ShortcutModifierMask mods{ShortcutModifierMask::command().rawValue | ShortcutModifierMask::option().rawValue |
                                    ShortcutModifierMask::shift().rawValue};
    shortcuts().setGlobalToggleBinding({shortcutsF5Key, mods, "Ctrl+Alt+Shift+F5"});
    shortcuts().setAcceptanceBinding({std::uint16_t{97}, mods, "Ctrl+Alt+Shift+F6"});
    ui.flush();
    const Rect pane = must(Query::id("settings.pane.shortcuts")).frame();
    for (auto item : {I::acceptWord, I::acceptEntireSuggestion, I::toggleGlimbo}) {
        for (const char* title : {"Change", "Clear", "Reset"}) {
            auto b = button(item, title);
            if (!b) continue;
            const NodeRef label = *b->find(Query::ofKind(NodeKind::text));
            EXPECT_EQ(label.node()->lineCount, 1) << rawValue(item) << " " << title;
            EXPECT_FALSE(label.isTruncated()) << rawValue(item) << " " << title;
            EXPECT_EQ(label.text(), title);
            EXPECT_LE(b->frame().maxX(), pane.maxX() + 0.5) << rawValue(item) << " " << title;
        }
        EXPECT_EQ(keycap(item).find('\n'), std::string::npos);
    }
    EXPECT_TRUE(hasButton(I::toggleGlimbo, "Clear"));
    EXPECT_TRUE(hasButton(I::acceptWord, "Reset"));
}

TEST_F(ShortcutsPaneTest, StartingASecondRecorderEndsTheFirst) {
    using I = SettingsItem;
    ASSERT_TRUE(click(I::acceptWord, "Change"));
    EXPECT_FALSE(prompt(I::acceptWord).empty());
    ASSERT_TRUE(click(I::toggleGlimbo, "Change"));
    EXPECT_TRUE(prompt(I::acceptWord).empty());
    EXPECT_TRUE(hasButton(I::acceptWord, "Change"));
    EXPECT_FALSE(prompt(I::toggleGlimbo).empty());
    EXPECT_EQ(coordinator().keyMonitors().monitorCount(), 1u);
    press(shortcutsF5Key, 1);
    EXPECT_EQ(shortcuts().globalToggleBinding().get().keyCode, shortcutsF5Key);
    EXPECT_EQ(shortcuts().acceptanceBinding().get(), SuggestionShortcutBindingSettings::tab());
}

// After the accept-word key changes, the Accept Entire Suggestion recorder
// takes a double tap of the new key, not of the old one.
TEST_F(ShortcutsPaneTest, DoubleTapFollowsANewAcceptWordKey) {
    using I = SettingsItem;
    ASSERT_TRUE(click(I::acceptEntireSuggestion, "Change"));
    press(53, 1);  // Escape
    shortcuts().setAcceptanceBinding({shortcutsF5Key, {}, "F5"});
    ui.flush();
    ASSERT_TRUE(click(I::acceptEntireSuggestion, "Change"));
    press(shortcutsF5Key, 2);
    EXPECT_EQ(prompt(I::acceptEntireSuggestion), "Press F5 again…");
    press(shortcutsF5Key, 2.1);
    EXPECT_TRUE(shortcuts().fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord());
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "F5 F5");
}

// Changes made elsewhere show at once.
TEST_F(ShortcutsPaneTest, ChangesFromTheModelShowAtOnce) {
    using I = SettingsItem;
    shortcuts().useDoubleTapForFullAcceptance();
    settings().setAcceptanceGranularity(AcceptanceGranularity::phrase);
    ui.flush();
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "Tab Tab");
    EXPECT_EQ(must(Query::id(AcceptanceModePickerView::pickerIdentifier)).text(), "Phrase");
    EXPECT_EQ(must(Query::id(AcceptanceModePickerView::pickerIdentifier)).options(),
              (std::vector<std::string>{"Word", "Phrase"}));
    settings().resetToDefaults();
    ui.flush();
    EXPECT_EQ(keycap(I::acceptEntireSuggestion), "`");
    EXPECT_EQ(must(Query::id(AcceptanceModePickerView::pickerIdentifier)).text(), "Word");
}

// Every shortcut item of the catalogue leads from the sidebar's search to
// its row in this pane, which is highlighted.
TEST_F(ShortcutsPaneTest, SearchLeadsToEveryShortcutRow) {
    ASSERT_TRUE(pick(SettingsCategory::home));
    for (SettingsItem item : allSettingsItems()) {
        if (category(item) != SettingsCategory::shortcuts) continue;
        auto field = must(Query::id("settings.sidebar.search"));
        ASSERT_TRUE(field.clear());
        ASSERT_TRUE(field.type(std::string(title(item))));
        ASSERT_TRUE(must(Query::id("settings.sidebar.result." + std::string(rawValue(item)))).click());
        ui.flush();
        EXPECT_TRUE(find(Query::id("settings.pane.shortcuts"))) << rawValue(item);
        EXPECT_TRUE(highlighted(item)) << rawValue(item);
        EXPECT_FALSE(row(item).frame().isNull()) << rawValue(item);
        ASSERT_TRUE(pick(SettingsCategory::home));
    }
}

TEST_F(ShortcutsPaneTest, RendersInLightAndDark) {
    Renderer renderer(ui);
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        ui.flush();
        for (bool recording : {false, true}) {
            if (recording) {
                ASSERT_TRUE(click(SettingsItem::acceptEntireSuggestion, "Change"));
            }
            auto bitmap = renderer.drawWindow(window(), 2);
            ASSERT_TRUE(bitmap);
            // Every text of the pane has ink; the backtick's key cap is too
            // small a glyph for the measure.
            for (const NodeRef& t : must(Query::id("settings.pane.shortcuts")).findAll(Query::ofKind(NodeKind::text))) {
                if (t.text().size() < 2 || t.isHidden()) continue;
                const auto area = platform::ui::testing::areaInWindowPicture(window(), t.frame(), 2, *bitmap);
                EXPECT_GT(platform::ui::testing::inkPixels(*bitmap, area, platform::ui::testing::commonColour(*bitmap, area)),
                          area.height())
                    << t.text();
            }
            const auto name = std::string("settings-shortcuts") + (recording ? "-recording" : "") +
                              (scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
            ASSERT_TRUE(renderer.writePNG(*bitmap, dir / name));
            if (recording) press(53, 1);
        }
    }
}

}  // namespace
}  // namespace dravel
