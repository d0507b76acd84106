#include "AppScenarioFixture.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/Inspector.h"

using namespace dravel;
using namespace dravel::scenario;

namespace {

constexpr std::uint16_t kRightArrowKey = 124;

// Macros after "/" and emoji after ":" in the writing application's field,
// with the whole application on the simulated desktop.
class InlineCommandScenario : public AppScenario {
protected:
    void SetUp() override {
        AppScenario::SetUp();
        launchWriter();
        launch();
    }

    InlinePreviewPanelController& preview() { return environment().inlinePreviewPanel(); }
    EmojiPickerPanelController& ribbon() { return environment().emojiPickerPanel(); }

    // The field holds `text` with the caret at its end.
    void setField(const std::string& text) {
        field->setValue(text);
        field->setSelection(TextRange{static_cast<long>(platform::text::utf16Length(text)), 0});
        advance(200);
    }
    // A click at a screen point (y up), as the window server reports it.
    void clickAt(platform::Point point) {
        keyboard.click({point.x, kScreenHeight - point.y});
        advance(60);
    }
    // A click on a ribbon cell: the mouse-down, then the cell's action.
    void clickCell(int index) {
        platform::ui::Inspector inspect(ui);
        auto cell = inspect.find(platform::ui::Query::id("emojiPicker.cell." + std::to_string(index)));
        ASSERT_TRUE(cell.has_value());
        const Rect frame = cell->screenFrame();
        clickAt({frame.midX(), frame.midY()});
        ASSERT_TRUE(cell->click().has_value());
        advance(200);
    }
    std::vector<std::string> ribbonAliases() {
        std::vector<std::string> aliases;
        for (const auto& match : ribbon().model().matches.get())
            aliases.push_back(match.entry.aliases.empty() ? match.entry.name : match.entry.aliases.front());
        return aliases;
    }
};

TEST_F(InlineCommandScenario, AMacroPreviewsItsValueAndTheAcceptKeyTypesItExactlyAfterOtherText) {
    // Non-BMP characters, a skin-tone sequence and a combining mark before the trigger.
    const std::string before = "Total \U0001F44D\U0001F3FD cafe\u0301 \U0001D400 ";
    setField(before);
    type("/2+2");
    advance(200);
    ASSERT_TRUE(preview().isShown());
    EXPECT_EQ(preview().model().previewText.get(), "= 4");
    EXPECT_EQ(preview().model().acceptKeyLabel.get(), std::optional<std::string>("Tab"));
    const Rect caret = environment().focusModel().snapshot().context->caretRect;
    EXPECT_LE(preview().panel()->frame().maxY(), caret.minY()) << "the preview sits below the caret";
    saveArtifact(composeScreen(), "macro-preview.png");

    EXPECT_FALSE(press(kTabKey)) << "the accept key is swallowed";
    advance(200);
    EXPECT_EQ(fieldValue(), before + "4");
    EXPECT_FALSE(preview().isShown());
    EXPECT_FALSE(environment().macroController().isCapturing());
}

TEST_F(InlineCommandScenario, EscapeAClickElsewhereOrAMovedCaretCancelAMacroAndLeaveTheText) {
    enum class Cancel { escape, click, caret };
    for (const Cancel how : {Cancel::escape, Cancel::click, Cancel::caret}) {
        setField("Sum ");
        type("/3*3");
        advance(200);
        ASSERT_TRUE(preview().isShown());
        switch (how) {
            case Cancel::escape: EXPECT_FALSE(press(kEscapeKey)) << "Escape is swallowed"; break;
            case Cancel::click: clickAt({20, 20}); break;
            case Cancel::caret:
                field->setSelection(TextRange{1, 0});
                advance(200);
                break;
        }
        advance(200);
        EXPECT_FALSE(preview().isShown()) << static_cast<int>(how);
        EXPECT_FALSE(environment().macroController().isCapturing()) << static_cast<int>(how);
        EXPECT_EQ(fieldValue(), "Sum /3*3") << static_cast<int>(how);
    }
}

TEST_F(InlineCommandScenario, TypingAColonAndANameRanksEmojiAndTheKeyboardPicksOne) {
    const std::string before = "Hi e\u0301 \U0001F600 ";
    setField(before);
    type(":smi");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    const auto aliases = ribbonAliases();
    ASSERT_GE(aliases.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(aliases[i].starts_with("smi")) << aliases[i];
    saveArtifact(composeScreen(), "emoji-picker.png");

    EXPECT_FALSE(press(kRightArrowKey)) << "arrows move the selection and stay with the picker";
    EXPECT_EQ(ribbon().model().selectedIndex.get(), 1);
    const EmojiMatch chosen = ribbon().model().matches.get()[1];
    EXPECT_FALSE(press(kTabKey));
    advance(200);
    EXPECT_EQ(fieldValue(), before + chosen.displayGlyph);
    EXPECT_FALSE(ribbon().isShown());

    // What was used comes first next time.
    EXPECT_EQ(environment().emojiUsageStore().snapshot().recentAliases.front(), chosen.entry.aliases.front());
    type(" :smi");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    EXPECT_EQ(ribbonAliases().front(), chosen.entry.aliases.front());
    EXPECT_FALSE(press(kEscapeKey));
    EXPECT_EQ(fieldValue(), before + chosen.displayGlyph + " :smi");
}

TEST_F(InlineCommandScenario, AClickOnARibbonCellInsertsItAndAClickElsewhereCancels) {
    setField("Look ");
    type(":smi");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    const EmojiMatch third = ribbon().model().matches.get()[2];
    clickCell(2);
    EXPECT_EQ(fieldValue(), "Look " + third.displayGlyph);
    EXPECT_FALSE(ribbon().isShown());

    type(" :smi");
    advance(200);
    ASSERT_TRUE(ribbon().isShown());
    clickAt({20, 20});
    EXPECT_FALSE(ribbon().isShown());
    EXPECT_FALSE(environment().emojiPickerController().isCapturing());
    EXPECT_EQ(fieldValue(), "Look " + third.displayGlyph + " :smi");
}

TEST_F(InlineCommandScenario, SkinToneAndGenderPreferencesChooseTheVariantThatIsTyped) {
    struct Case {
        EmojiSkinTone tone;
        EmojiGender gender;
        std::string query;
        std::string inserted;  // the first match, accepted
    };
    const Case cases[] = {
        {EmojiSkinTone::dark, EmojiGender::neutral, "thumbsup", "\U0001F44D\U0001F3FF"},
        {EmojiSkinTone::neutral, EmojiGender::female, "detective", "\U0001F575\uFE0F\u200D\u2640\uFE0F"},
        {EmojiSkinTone::neutral, EmojiGender::male, "detective", "\U0001F575\uFE0F\u200D\u2642\uFE0F"},
    };
    for (const auto& c : cases) {
        settings().setPreferredEmojiSkinTone(c.tone);
        settings().setPreferredEmojiGender(c.gender);
        setField("Ok ");
        type(":" + c.query);
        advance(200);
        ASSERT_TRUE(ribbon().isShown()) << c.query;
        EXPECT_FALSE(press(kTabKey));
        advance(200);
        EXPECT_EQ(fieldValue(), "Ok " + c.inserted) << c.query;
    }
    settings().setPreferredEmojiSkinTone(EmojiSkinTone::dark);
    setField("");
    type(":thumbsup");
    advance(200);
    const auto& matches = ribbon().model().matches.get();
    ASSERT_GE(matches.size(), 2u);
    EXPECT_EQ(matches[1].displayGlyph, "\U0001F44D") << "the default right behind the toned glyph";
}

}  // namespace
