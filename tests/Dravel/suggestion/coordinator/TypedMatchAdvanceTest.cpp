#include "Dravel/suggestion/FieldIdentityKey.h"
#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

class TypedMatchAdvanceTest : public ShownSuggestionFixture {};

TEST_F(TypedMatchAdvanceTest, TypingTheNextCharactersAdvancesTheGhostTextInPlace) {
    show("Hello ", "world again");
    const std::size_t hidesBefore = h.overlay.hideReasons.size();
    for (const char* typed : {"w", "o", "r"}) {
        EXPECT_FALSE(h.typeText(typed));
    }
    EXPECT_EQ(h.overlay.visibleText(), "ld again");
    ASSERT_TRUE(h.interactionState.tracked);
    EXPECT_EQ(h.interactionState.tracked->session.consumedCharacterCount, 3);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());
    EXPECT_EQ(h.overlay.hideReasons.size(), hidesBefore);
}

TEST_F(TypedMatchAdvanceTest, TypingThroughTheRestEndsTheSession) {
    show("Hello ", "ok");
    h.typeText("o");
    h.typeText("k");
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the user typed through the rest of the suggestion.");
    EXPECT_FALSE(h.interactionState.tracked);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
}

TEST_F(TypedMatchAdvanceTest, ADifferentCharacterIsNotAbsorbed) {
    const ActiveSuggestionSession session = show("Hello ", "world again");
    EXPECT_FALSE(h.focusController().advanceByTypedMatch("x", session));
    ASSERT_TRUE(h.interactionState.tracked);
    EXPECT_EQ(h.interactionState.tracked->session, session);
    EXPECT_EQ(h.overlay.visibleText(), "world again");
}

TEST_F(TypedMatchAdvanceTest, WhenTheOverlayCannotAdvanceTheRestIsPresentedAtTheSuggestionsCaret) {
    show("Hello ", "world again");
    h.overlay.allowsInlineAdvance = false;
    h.typeText("w");
    EXPECT_EQ(h.overlay.visibleText(), "orld again");
    const auto* visible = h.overlay.current.visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_FALSE(visible->geometry.isRightToLeft);
    EXPECT_EQ(visible->geometry.caretRect.origin.x, input.caretRect.origin.x);
    EXPECT_EQ(visible->geometry.focusedInputIdentityKey,
              fieldIdentityKey(input.bundleIdentifier, input.processIdentifier, input.elementIdentifier));
}

TEST_F(TypedMatchAdvanceTest, InvalidationClearsTheRequestIdentityOnlyWhenAsked) {
    for (bool clearDiagnostics : {false, true}) {
        SCOPED_TRACE(clearDiagnostics);
        show("I saw teh ", "unused");
        h.acceptance().offerTypoCorrection("teh", "the", input, 1);
        ASSERT_TRUE(h.coordinator->latestGenerationNumber());
        h.focusController().invalidateActiveSuggestion("Overlay hidden because the test moved on.", clearDiagnostics);
        EXPECT_EQ(h.coordinator->latestGenerationNumber().has_value(), !clearDiagnostics);
        EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the test moved on.");
        EXPECT_FALSE(h.interactionState.tracked);
        EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    }
}

}  // namespace
}  // namespace dravel::testing
