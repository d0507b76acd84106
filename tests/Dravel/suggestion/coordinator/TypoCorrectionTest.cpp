#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

class TypoCorrectionTest : public ShownSuggestionFixture {
protected:
    // Focuses a field ending in `preceding` with nothing shown.
    void focusField(const std::string& preceding) {
        input = makeInput(preceding);
        h.focusOn(input);
        h.drain();
        h.workController().invalidate();
    }
};

TEST_F(TypoCorrectionTest, AnAcceptedCorrectionReplacesTheWordAndKeepsItsSeparator) {
    focusField("I saw teh, ");
    h.acceptance().offerTypoCorrection("teh", "the", input, 1);
    ASSERT_TRUE(h.interactionState.tracked);
    EXPECT_EQ(h.interactionState.tracked->session.kind, SuggestionKind::correction("teh"));
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());

    EXPECT_TRUE(h.press(tab()));
    ASSERT_EQ(h.inserter.replacements.size(), 1u);
    EXPECT_EQ(h.inserter.replacements[0], (FakeInserter::Replacement{5, "the, ", std::string("teh, ")}));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because Tab accepted a typo correction.");
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    EXPECT_FALSE(h.interactionState.tracked);

    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 0);
    h.drain();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 1);
}

TEST_F(TypoCorrectionTest, TheDeletionCoversTheCharactersTheFieldHolds) {
    // A letter outside the Basic Multilingual Plane: two UTF-16 units, one
    // character, one Delete press.
    focusField("I saw t\U0001D4B6e ");
    h.acceptance().autoCorrectTypo("t\U0001D4B6e", "tae", input, 1);
    ASSERT_EQ(h.inserter.replacements.size(), 1u);
    EXPECT_EQ(h.inserter.replacements[0],
              (FakeInserter::Replacement{5, "tae ", std::string("t\U0001D4B6e ")}));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because Dravel automatically fixed a typo.");
}

TEST_F(TypoCorrectionTest, AutomaticCorrectionOnlyForAWordEndedByOneSpaceInAnUnchangedField) {
    struct Case {
        std::string preceding;
        std::string correction;
        bool fieldMovedOn;
    };
    const std::vector<Case> cases{
        {"I saw teh, ", "the", false},
        {"I saw teh x", "the", false},
        {"I saw teh ", " teh ", false},
        {"I saw teh ", "the", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preceding + "|" + c.correction);
        focusField(c.preceding);
        const FocusedInputSnapshot raw = input;
        if (c.fieldMovedOn) focusField(c.preceding + "a");
        h.acceptance().autoCorrectTypo("teh", c.correction, raw, 1);
        EXPECT_TRUE(h.inserter.replacements.empty());
        EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the automatic correction target changed.");
        EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    }
}

TEST_F(TypoCorrectionTest, AFailedAutomaticCorrectionClearsTheRequestIdentity) {
    focusField("I saw teh ");
    h.inserter.succeeds = false;
    h.acceptance().autoCorrectTypo("teh", "the", input, 1);
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because automatic correction insertion failed.");
    EXPECT_FALSE(h.coordinator->latestGenerationNumber());
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
}

TEST_F(TypoCorrectionTest, AcceptingPassesTheKeyThroughWhenTheWordToCorrectChanged) {
    struct Case {
        std::string name;
        std::function<void(FocusedInputSnapshot&)> change;
        std::string correction;
    };
    const std::vector<Case> cases{
        {"typed on", [](FocusedInputSnapshot& s) { s.precedingText += "x"; }, "the"},
        {"selection", [](FocusedInputSnapshot& s) { s.selection.length = 2; }, "the"},
        {"other field", [](FocusedInputSnapshot& s) { s.focusChangeSequence += 1; }, "the"},
        {"same word", [](FocusedInputSnapshot&) {}, " teh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusField("I saw teh ");
        h.acceptance().offerTypoCorrection("teh", c.correction, input, 1);
        ASSERT_TRUE(h.interactionState.tracked);
        const ActiveSuggestionSession session = h.interactionState.tracked->session;
        FocusedInputSnapshot changed = input;
        c.change(changed);
        EXPECT_FALSE(h.acceptance().acceptTypoCorrection(session, "Tab", changed));
        EXPECT_TRUE(h.inserter.replacements.empty());
        EXPECT_EQ(h.overlay.lastHideReason(), "Key passed through because the word to correct changed.");
        EXPECT_FALSE(h.interactionState.tracked);
    }
}

TEST_F(TypoCorrectionTest, AFailedAcceptedCorrectionLetsTheKeyThrough) {
    focusField("I saw teh ");
    h.acceptance().offerTypoCorrection("teh", "the", input, 1);
    h.inserter.succeeds = false;
    EXPECT_FALSE(h.press(tab()));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because correction insertion failed.");
    EXPECT_FALSE(h.coordinator->latestGenerationNumber());
    h.drain();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 0);
}

TEST_F(TypoCorrectionTest, AHostThatShowsSomethingElseAfterTheCorrectionDropsItsFollowUp) {
    focusField("I saw teh ");
    h.acceptance().autoCorrectTypo("teh", "the", input, 1);
    ASSERT_EQ(h.inserter.replacements.size(), 1u);
    ASSERT_TRUE(h.workAhead().preparedContinuation());
    // The host lost a character on the way.
    FocusedInputSnapshot published = input;
    published.precedingText = "I saw th ";
    published.selection = TextRange{9, 0};
    h.focusOn(published);
    h.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(h.workAhead().preparedContinuation());
}

}  // namespace
}  // namespace dravel::testing
