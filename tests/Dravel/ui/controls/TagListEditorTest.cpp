#include "Dravel/ui/controls/TagListEditor.h"

#include "Dravel/ui/controls/RemovableTagChip.h"
#include "Platform/ui/Renderer.h"
#include "tests/Dravel/ui/controls/TagChipPictureChecks.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace dravel::ui {
namespace {

using namespace platform::ui;
using platform::Rect;

// A parent that owns the list, as a settings pane does: it rebuilds the
// editor with the new entries after each action.
class TagListEditorTest : public platform::ui::testing::UITestBase {
protected:
    platform::Published<std::vector<std::string>> items{std::vector<std::string>{"English"}};
    platform::Published<bool> atCap{false};
    std::vector<TagListEditor::Suggestion> suggestions{{"German", "Deutsch (German)"}, {"French", "Français"}};
    std::optional<std::string> footnote = "A note.";
    bool canReset = true;
    bool showsTitle = true;
    std::vector<std::string> added, removed;
    int resets = 0;

    Node parent() {
        return View("Parent", [this](ViewContext& ctx) {
            TagListEditor e;
            e.title = "Words";
            e.showsTitleHeader = showsTitle;
            e.items = ctx.read(items);
            e.isAtCap = ctx.read(atCap);
            e.placeholder = "Add a word";
            e.atCapPlaceholder = "Limit reached";
            e.suggestions = suggestions;
            e.footnote = footnote;
            e.canReset = canReset;
            e.onAdd = [this](const std::string& s) { added.push_back(s); };
            e.onRemove = [this](const std::string& s) { removed.push_back(s); };
            e.onReset = [this] { ++resets; };
            return e.body().frame(360, std::nullopt);
        });
    }
    std::unique_ptr<Window> showEditor() { return show(parent(), Rect(100, 100, 360, 400)); }
    NodeRef field() { return must(Query::withRole(Role::textField)); }
    // One write of the whole text, as a paste makes.
    void paste(const std::string& text) {
        field().node()->behavior->text.set(text);
        ui.flush();
    }
};

TEST_F(TagListEditorTest, TypingACommaCommitsTheWordAndEmptiesTheField) {
    auto w = showEditor();
    ASSERT_TRUE(field().type("German"));
    EXPECT_TRUE(added.empty());
    ASSERT_TRUE(field().type(","));
    EXPECT_EQ(added, std::vector<std::string>{"German"});
    EXPECT_EQ(field().text(), "");
}

TEST_F(TagListEditorTest, CommitsCleanTextOrNothing) {
    struct Case {
        const char* input;
        bool viaReturn;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"  German  ", true, {"German"}},
        // A pasted list is split into its entries.
        {"French, Italian,", false, {"French", "Italian"}},
        {" French ,\n, Italian , French", true, {"French", "Italian", "French"}},
        {"", true, {}},
        {"   ", true, {}},
        {",, ,", true, {}},
        {" ,", false, {}},
    };
    auto w = showEditor();
    for (const auto& c : cases) {
        added.clear();
        paste(c.input);
        if (c.viaReturn) { ASSERT_TRUE(field().submit()); }
        EXPECT_EQ(added, c.expected) << '"' << c.input << '"';
        EXPECT_EQ(field().text(), "") << '"' << c.input << '"';
    }
}

TEST_F(TagListEditorTest, AtTheCapTheFieldIsDisabledAndProposalsDisappearButRemovalWorks) {
    atCap.set(true);
    items.set({"English", "German"});
    auto w = showEditor();
    auto f = field();
    EXPECT_EQ(f.node()->detail, "Limit reached");
    EXPECT_FALSE(f.isEnabled());
    EXPECT_EQ(f.type("x").error(), InteractionError::disabled);
    EXPECT_FALSE(inspect.find(Query::withText("Suggestions")));
    EXPECT_FALSE(inspect.find(Query::ofType("AddableTagChip")));

    auto chips = inspect.findAll(Query::ofType("RemovableTagChip"));
    ASSERT_EQ(chips.size(), 2u);
    ASSERT_TRUE(chips[1].find(Query::withSymbol("xmark.circle.fill"))->click());
    EXPECT_EQ(removed, std::vector<std::string>{"German"});
}

TEST_F(TagListEditorTest, AddableChipAddsItsValueNotItsLabel) {
    auto w = showEditor();
    ASSERT_TRUE(must(Query::withText("Suggestions")).exists());
    ASSERT_TRUE(must(Query::withText("Deutsch (German)")).click());
    EXPECT_EQ(added, std::vector<std::string>{"German"});
}

TEST_F(TagListEditorTest, OnlyTheRemoveButtonOfAnEntryReactsToClicks) {
    items.set({"English", "German"});
    auto w = showEditor();
    EXPECT_FALSE(must(Query::withText("German")).click());
    EXPECT_TRUE(removed.empty());
}

TEST_F(TagListEditorTest, OptionalRowsFollowTheirConditions) {
    items.set({});
    footnote.reset();
    canReset = false;
    auto w = showEditor();
    EXPECT_FALSE(inspect.find(Query::withText("A note.")));
    EXPECT_FALSE(inspect.find(Query::withText("Reset")));
    EXPECT_FALSE(inspect.find(Query::ofType("RemovableTagChip")));
    // Without entries the field follows the heading directly.
    auto heading = must(Query::withText("Words"));
    EXPECT_DOUBLE_EQ(field().frame().minY() - heading.frame().maxY(), TagListEditor::stackSpacing);
}

TEST_F(TagListEditorTest, ResetAndFootnoteShowWhenAsked) {
    auto w = showEditor();
    EXPECT_TRUE(must(Query::withText("A note.")).exists());
    ASSERT_TRUE(must(Query::withText("Reset")).click());
    EXPECT_EQ(resets, 1);
}

TEST_F(TagListEditorTest, TypedTextSurvivesARebuildWithNewEntries) {
    auto w = showEditor();
    ASSERT_TRUE(field().type("Ita"));
    items.set({"English", "German"});
    ui.flush();
    EXPECT_TRUE(inspect.find(Query::withText("German")));
    EXPECT_EQ(field().text(), "Ita");
}

TEST_F(TagListEditorTest, HoveringAChipRaisesOnlyItsRemoveButtonWithAnEaseOut) {
    items.set({"English", "German"});
    auto w = showEditor();
    auto chips = inspect.findAll(Query::ofType("RemovableTagChip"));
    ASSERT_EQ(chips.size(), 2u);
    auto button = [&](int i) { return *inspect.findAll(Query::ofType("RemovableTagChip"))[i].find(Query::withRole(Role::button)); };
    EXPECT_DOUBLE_EQ(button(0).opacity(), RemovableTagChip::restingButtonOpacity);
    ui.clearTransactions();
    // The hover is tracked on the whole chip; the fade is the button's own.
    ASSERT_TRUE(chips[0].children().front().hover(true));
    EXPECT_DOUBLE_EQ(button(0).opacity(), RemovableTagChip::hoveredButtonOpacity);
    EXPECT_DOUBLE_EQ(button(1).opacity(), RemovableTagChip::restingButtonOpacity);
    ASSERT_FALSE(ui.transactions().empty());
    EXPECT_EQ(ui.transactions().back().animation.curve, AnimationCurve::easeOut);
    EXPECT_DOUBLE_EQ(ui.transactions().back().animation.duration, RemovableTagChip::hoverFadeSeconds);
    ASSERT_TRUE(chips[0].children().front().hover(false));
    EXPECT_DOUBLE_EQ(button(0).opacity(), RemovableTagChip::restingButtonOpacity);
}

TEST_F(TagListEditorTest, RendersToPNG) {
    items.set({"English", "German", "Simplified Chinese", "Français (French)"});
    auto w = show(parent(), Rect(100, 100, 360, 400), WindowConfig{.title = "Tags", .fitsContentHeight = true});
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "tag-list-editor.png"));
    expectTagChipsDrawn(inspect, ui, *w, *bitmap, 2);
}

}  // namespace
}  // namespace dravel::ui
