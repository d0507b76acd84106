#include "Dravel/ui/controls/LanguageTagsEditor.h"

#include "Dravel/settings/LanguageOption.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/ui/Renderer.h"
#include "tests/Dravel/ui/controls/TagChipPictureChecks.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using platform::Rect;

class LanguageTagsEditorTest : public platform::ui::testing::UITestBase {
protected:
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};

    std::unique_ptr<Window> showEditor() {
        return show(LanguageTagsEditor{settings, true}.body().frame(420, std::nullopt), Rect(0, 0, 420, 500),
                    WindowConfig{.title = "Languages", .fitsContentHeight = true});
    }
    std::vector<std::string> suggestionTexts() {
        std::vector<std::string> out;
        for (const auto& chip : inspect.findAll(Query::ofType("AddableTagChip")))
            out.push_back(chip.find(Query::ofKind(NodeKind::text))->text());
        return out;
    }
};

TEST_F(LanguageTagsEditorTest, SuggestsTheCatalogueLanguagesNotChosenInCatalogueOrder) {
    settings.setResponseLanguages({"English", "german"});
    auto editor = LanguageTagsEditor::makeEditor(*settings.responseLanguages(), settings, true);
    std::vector<std::string> expected;
    for (const auto& option : LanguageOption::catalog())
        if (option.name != "English" && option.name != "German") expected.push_back(option.name);
    ASSERT_EQ(expected.size(), 11u);
    std::vector<std::string> values;
    for (const auto& s : editor.suggestions) values.push_back(s.value);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(editor.suggestions.front().label, "Español (Spanish)");
    EXPECT_FALSE(editor.isAtCap);
    EXPECT_TRUE(editor.canReset);
    EXPECT_EQ(editor.placeholder, "Add a language, e.g. German");
}

TEST_F(LanguageTagsEditorTest, SixLanguagesReachTheLimit) {
    settings.setResponseLanguages({"English", "German", "French", "Spanish", "Italian", "Dutch"});
    auto w = showEditor();
    auto field = must(Query::withRole(Role::textField));
    EXPECT_EQ(field.node()->detail, "Language limit reached");
    EXPECT_FALSE(field.isEnabled());
    EXPECT_TRUE(suggestionTexts().empty());
}

TEST_F(LanguageTagsEditorTest, TheLastLanguageCannotBeRemoved) {
    auto w = showEditor();
    ASSERT_EQ(*settings.responseLanguages(), std::vector<std::string>{"English"});
    EXPECT_FALSE(inspect.find(Query::withText("Reset")));  // the default list
    ASSERT_TRUE(must(Query::withSymbol("xmark.circle.fill")).click());
    EXPECT_EQ(*settings.responseLanguages(), std::vector<std::string>{"English"});
}

TEST_F(LanguageTagsEditorTest, AddRemoveAndResetGoThroughTheSettingsModel) {
    auto w = showEditor();
    ASSERT_TRUE(must(Query::withRole(Role::textField)).type(" Klingon ,"));
    EXPECT_EQ(*settings.responseLanguages(), (std::vector<std::string>{"English", "Klingon"}));
    EXPECT_TRUE(defaults.contains("dravelResponseLanguages"));

    ASSERT_TRUE(must(Query::withText("Deutsch (German)")).click());
    EXPECT_EQ(*settings.responseLanguages(), (std::vector<std::string>{"English", "Klingon", "German"}));
    // The chosen language leaves the proposals; its chip appears.
    auto shown = suggestionTexts();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Deutsch (German)"), shown.end());
    EXPECT_TRUE(inspect.find(Query::withText("German")));

    auto chips = inspect.findAll(Query::ofType("RemovableTagChip"));
    ASSERT_EQ(chips.size(), 3u);
    ASSERT_TRUE(chips[0].find(Query::withSymbol("xmark.circle.fill"))->click());
    EXPECT_EQ(*settings.responseLanguages(), (std::vector<std::string>{"Klingon", "German"}));

    ASSERT_TRUE(must(Query::withText("Reset")).click());
    EXPECT_EQ(*settings.responseLanguages(), std::vector<std::string>{"English"});
    EXPECT_FALSE(inspect.find(Query::withText("Reset")));
}

TEST_F(LanguageTagsEditorTest, APastedListAddsEachLanguageAsTypedOnesAre) {
    auto w = showEditor();
    auto field = must(Query::withRole(Role::textField));
    // One write of the whole text, as a paste makes; a typed duplicate of a
    // chosen language is dropped, and the list stops at its limit.
    field.node()->behavior->text.set("german, French,, english ,Italian, Dutch, Korean, Polish,");
    ui.flush();
    EXPECT_EQ(*settings.responseLanguages(),
              (std::vector<std::string>{"English", "german", "French", "Italian", "Dutch", "Korean"}));
    EXPECT_EQ(must(Query::withRole(Role::textField)).text(), "");
}

TEST_F(LanguageTagsEditorTest, RendersToPNG) {
    settings.setResponseLanguages({"English", "German", "Japanese"});
    auto w = showEditor();
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "language-tags-editor.png"));
    dravel::ui::expectTagChipsDrawn(inspect, ui, *w, *bitmap, 2);
}

}  // namespace
}  // namespace dravel
