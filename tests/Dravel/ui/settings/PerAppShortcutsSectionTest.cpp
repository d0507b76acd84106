#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/PerAppShortcutsSection.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/OpenPanel.h"

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

constexpr std::uint16_t tabKey = 48, escapeKey = 53, f5Key = 96, f6Key = 97;
constexpr const char* editor = "com.example.Editor";
constexpr const char* terminal = "com.example.Terminal";

class PerAppShortcutsSectionTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        for (auto [id, name] : {std::pair{editor, "Editor"}, std::pair{terminal, "Terminal"}})
            shortcuts().upsertPerAppShortcutOverride(*shortcuts().makePerAppShortcutOverride(id, name));
        open();
        ASSERT_TRUE(pick(SettingsCategory::apps));
    }
    SuggestionShortcutSettingsModel& shortcuts() { return settings().shortcuts(); }
    static std::string rowId(const std::string& app, PerAppShortcutAction a) {
        return "settings.apps.shortcut." + app + "." +
               (a == PerAppShortcutAction::acceptWord ? "acceptWord" : "acceptEntireSuggestion");
    }
    NodeRef actionRow(const std::string& app, PerAppShortcutAction a) { return must(Query::id(rowId(app, a))); }
    std::optional<NodeRef> button(const std::string& app, PerAppShortcutAction a, const std::string& title) {
        for (const NodeRef& b : actionRow(app, a).findAll(Query::withRole(Role::button)))
            if (b.title() == title) return b;
        return std::nullopt;
    }
    void click(const std::string& app, PerAppShortcutAction a, const std::string& title) {
        auto b = button(app, a, title);
        ASSERT_TRUE(b) << title;
        ASSERT_TRUE(b->click());
        ui.flush();
    }
    std::optional<std::string> inherited(const std::string& app, PerAppShortcutAction a) {
        auto t = find(Query::id(rowId(app, a) + ".inherited"));
        return t ? std::optional(t->text()) : std::nullopt;
    }
    std::string prompt(const std::string& app, PerAppShortcutAction a) {
        auto p = actionRow(app, a).find(Query::id("key-recorder.prompt"));
        return p ? p->text() : std::string();
    }
    PerAppShortcutOverride stored(const std::string& app) { return *shortcuts().perAppShortcutOverride(app); }
};

using A = PerAppShortcutAction;

TEST_F(PerAppShortcutsSectionTest, NewAppsInheritTheGlobalKeys) {
    EXPECT_EQ(inherited(editor, A::acceptWord), "Uses global (Tab)");
    EXPECT_EQ(inherited(editor, A::acceptEntireSuggestion), "Uses global (`)");
    EXPECT_EQ(must(Query::id(rowId(editor, A::acceptWord) + ".inherited")).helpText(),
              "Uses the global shortcut (Tab). Click Change to set a custom key for Editor.");
    EXPECT_EQ(button(editor, A::acceptWord, "Disable")->helpText(), "No key will perform accept word in Editor.");

    // The global double tap of Tab reads as "Tab Tab" for the whole suggestion.
    shortcuts().useDoubleTapForFullAcceptance();
    ui.flush();
    EXPECT_EQ(inherited(editor, A::acceptEntireSuggestion), "Uses global (Tab Tab)");
}

TEST_F(PerAppShortcutsSectionTest, DisableAndUseGlobalMoveBetweenTheStates) {
    click(editor, A::acceptWord, "Disable");
    EXPECT_EQ(stored(editor).acceptance, SuggestionShortcutBindingSettings::unassigned());
    EXPECT_EQ(actionRow(editor, A::acceptWord).find(Query::id("keycap"))->text(), "None");
    EXPECT_TRUE(button(editor, A::acceptWord, "Change"));
    EXPECT_TRUE(button(editor, A::acceptWord, "Use Global"));
    EXPECT_FALSE(button(editor, A::acceptWord, "Disable")) << "an unbound key row offers no clear button";

    click(editor, A::acceptWord, "Use Global");
    EXPECT_EQ(stored(editor).acceptance, std::nullopt);
    EXPECT_EQ(inherited(editor, A::acceptWord), "Uses global (Tab)");
    EXPECT_TRUE(find(Query::id("settings.apps.shortcut." + std::string(editor))));

    // Removing a card while one of its rows records ends the recording.
    click(editor, A::acceptEntireSuggestion, "Change");
    ASSERT_TRUE(must(Query::id("settings.apps.shortcut." + std::string(editor) + ".remove")).click());
    ui.flush();
    press(f5Key, 1);
    EXPECT_FALSE(shortcuts().perAppShortcutOverride(editor));
    shortcuts().upsertPerAppShortcutOverride(*shortcuts().makePerAppShortcutOverride(editor, "Editor"));
    ui.flush();
    EXPECT_TRUE(button(editor, A::acceptEntireSuggestion, "Change")) << "the recording ended with the card";
    ASSERT_TRUE(must(Query::id("settings.apps.shortcut." + std::string(editor) + ".remove")).click());
    ui.flush();
    EXPECT_FALSE(shortcuts().perAppShortcutOverride(editor));
    EXPECT_FALSE(find(Query::id("settings.apps.shortcut." + std::string(editor))));
}

TEST_F(PerAppShortcutsSectionTest, RecordedKeysAreCheckedAgainstTheAppsOtherKeys) {
    shortcuts().setGlobalToggleBinding({f6Key, {}, "F6"});
    ui.flush();
    struct Case { PerAppShortcutAction action; std::uint16_t key; const char* characters; const char* owner; };
    for (const Case c : {Case{A::acceptEntireSuggestion, tabKey, "\t", "Accept Word"},
                         Case{A::acceptWord, f6Key, "", "Toggle Dravel"},
                         Case{A::acceptEntireSuggestion, f6Key, "", "Toggle Dravel"}}) {
        click(editor, c.action, "Change");
        press(c.key, 1, c.characters);
        EXPECT_EQ(prompt(editor, c.action), "Already used by " + std::string(c.owner) + ". Try another key.");
        press(escapeKey, 2);
        EXPECT_TRUE(button(editor, c.action, "Change"));
        EXPECT_EQ(stored(editor).acceptance, std::nullopt);
        EXPECT_EQ(stored(editor).fullAcceptance, std::nullopt);
    }
    // The global accept-word key may be the app's own accept-word key.
    click(editor, A::acceptWord, "Change");
    press(tabKey, 3, "\t");
    EXPECT_EQ(stored(editor).acceptance, SuggestionShortcutBindingSettings::tab());
    EXPECT_EQ(actionRow(editor, A::acceptWord).find(Query::id("keycap"))->text(), "Tab");
    // A custom key shows in a key row with its Disable button.
    click(editor, A::acceptEntireSuggestion, "Change");
    press(f5Key, 4);
    ASSERT_TRUE(stored(editor).fullAcceptance);
    EXPECT_EQ(stored(editor).fullAcceptance->keyCode, f5Key);
    EXPECT_TRUE(button(editor, A::acceptEntireSuggestion, "Disable"));
}

TEST_F(PerAppShortcutsSectionTest, OnlyOneRowRecordsAtATime) {
    click(editor, A::acceptWord, "Change");
    EXPECT_FALSE(prompt(editor, A::acceptWord).empty());
    click(terminal, A::acceptEntireSuggestion, "Change");
    EXPECT_TRUE(prompt(editor, A::acceptWord).empty());
    EXPECT_TRUE(button(editor, A::acceptWord, "Change"));
    EXPECT_FALSE(prompt(terminal, A::acceptEntireSuggestion).empty());
    press(escapeKey, 1);
    EXPECT_TRUE(button(terminal, A::acceptEntireSuggestion, "Change"));
    EXPECT_TRUE(button(terminal, A::acceptEntireSuggestion, "Disable"));
}

TEST_F(PerAppShortcutsSectionTest, AddAppKeepsTheKeysOfAnAppAlreadyListed) {
    shortcuts().upsertPerAppShortcutOverride(
        PerAppShortcutOverride{editor, "Editor", SuggestionShortcutBindingSettings{f5Key, {}, "F5"}, std::nullopt});
    const fs::path dir = fs::temp_directory_path() / ("dravel-per-app-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Editor.app" / "Contents");
    std::ofstream(dir / "Editor.app" / "Contents" / "Info.json")
        << nlohmann::json{{"CFBundleIdentifier", editor}, {"CFBundleDisplayName", "Editor Pro"}}.dump();
    fs::create_directories(dir / "Mail.app" / "Contents");
    std::ofstream(dir / "Mail.app" / "Contents" / "Info.json")
        << nlohmann::json{{"CFBundleIdentifier", "com.example.Mail"}}.dump();
    delegate->environment().openPanel().setResponder([dir](const OpenPanelConfiguration&) {
        return OpenPanelResult{true, {dir / "Editor.app", dir / "Mail.app"}};
    });
    ASSERT_TRUE(must(Query::id("settings.apps.shortcuts.add")).click());
    ui.flush();
    fs::remove_all(dir);
    EXPECT_EQ(delegate->environment().openPanel().lastConfiguration()->prompt, "Add");
    EXPECT_EQ(stored(editor).displayName, "Editor Pro");
    ASSERT_TRUE(stored(editor).acceptance);
    EXPECT_EQ(stored(editor).acceptance->label, "F5");
    EXPECT_EQ(stored("com.example.Mail").displayName, "Mail");
    EXPECT_EQ(inherited("com.example.Mail", A::acceptWord), "Uses global (Tab)");
}

}  // namespace
}  // namespace dravel
