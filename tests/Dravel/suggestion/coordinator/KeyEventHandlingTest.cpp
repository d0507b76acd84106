#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

using Kind = CapturedInputEvent::Kind;

class KeyEventHandlingTest : public ShownSuggestionFixture {};

TEST_F(KeyEventHandlingTest, EscapeHidesTheSuggestionAndRemembersItOnce) {
    show("Hello ", "world again");
    EXPECT_FALSE(h.press(key(Kind::dismissal, 53)));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because a dismissal key was pressed.");
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    EXPECT_FALSE(h.interactionState.tracked);
    EXPECT_EQ(h.outputGuard().dismissalMemory().count(), 1u);

    // Nothing shown any more: a second Escape remembers nothing.
    h.press(key(Kind::dismissal, 53));
    EXPECT_EQ(h.outputGuard().dismissalMemory().count(), 1u);
}

TEST_F(KeyEventHandlingTest, KeysThatEditMoveOrDismissEndTheTrackedSuggestion) {
    struct Case {
        CapturedInputEvent event;
        std::string reason;
    };
    const std::vector<Case> cases{
        {key(Kind::navigation, 123), "Overlay hidden because caret navigation invalidated the current suggestion."},
        {key(Kind::shortcutMutation, 9, "", platform::kEventFlagMaskCommand),
         "Overlay hidden because a shortcut changed the text and invalidated the current suggestion."},
        {key(Kind::textMutation, 51), "Overlay hidden because typing invalidated the current suggestion."},
        {key(Kind::textMutation, 0, "x"), "Overlay hidden because typing invalidated the current suggestion."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason + " / " + c.event.characters);
        show("Hello ", "world again");
        EXPECT_FALSE(h.press(c.event));
        EXPECT_EQ(h.overlay.lastHideReason(), c.reason);
        EXPECT_FALSE(h.overlay.current.isVisible());
        EXPECT_FALSE(h.interactionState.tracked);
    }
}

TEST_F(KeyEventHandlingTest, ShortcutEditWithoutTrackedSessionHidesWithTheTypingReason) {
    show("Hello ", "world again");
    h.interactionState.tracked.reset();
    h.press(key(Kind::shortcutMutation, 9, "", platform::kEventFlagMaskCommand));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because typing invalidated the current suggestion.");
}

TEST_F(KeyEventHandlingTest, OtherKeysLeaveTheSuggestionAlone) {
    show("Hello ", "world again");
    EXPECT_FALSE(h.press(key(Kind::other, 122)));
    h.inputMonitor.onSuppressedSyntheticInput();
    EXPECT_EQ(h.overlay.visibleText(), "world again");
    ASSERT_TRUE(h.interactionState.tracked);
    EXPECT_EQ(h.interactionState.tracked->session.consumedCharacterCount, 0);
}

TEST_F(KeyEventHandlingTest, AKeyTheInlineCommandsTakeHidesTheSuggestionAndIsNotConsumed) {
    show("Hello ", "world again");
    int seen = 0;
    h.coordinator->inlineCommandObserver = [&](const CapturedInputEvent&) {
        ++seen;
        return true;
    };
    EXPECT_FALSE(h.press(key(Kind::textMutation, 0, ":")));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the emoji picker is active.");
    EXPECT_FALSE(h.interactionState.tracked);

    // With nothing shown or pending, nothing is hidden.
    const std::size_t hides = h.overlay.hideReasons.size();
    h.press(key(Kind::textMutation, 0, ":"));
    EXPECT_EQ(h.overlay.hideReasons.size(), hides);
}

TEST_F(KeyEventHandlingTest, AcceptKeyIsNotConsumedWhilePredictionsAreDisabled) {
    show("Hello ", "world again");
    h.permissions.accessibility.set(false);
    EXPECT_FALSE(h.press(tab()));
    EXPECT_TRUE(h.inserter.inserted.empty());
    EXPECT_EQ(h.coordinator->state().kind, SuggestionPipelinePhase::Kind::disabled);
}

}  // namespace
}  // namespace dravel::testing
