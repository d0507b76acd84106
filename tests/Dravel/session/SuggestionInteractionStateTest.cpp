#include "Dravel/session/SuggestionInteractionState.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing_support::field;
using testing_support::session;
using State = SuggestionInteractionState;

class SuggestionInteractionStateTest : public ::testing::Test {
protected:
    SuggestionInteractionState state;
    // The session's base context comes from the buffer, as the coordinator does.
    ActiveSuggestionSession show(const std::string& preceding, const std::string& fullText, bool following = true) {
        const FocusedInputContext base = state.contextBuffer().update(field(preceding));
        ActiveSuggestionSession s(base, fullText, std::nullopt, following, 0, 0.1, SuggestionKind::continuation());
        state.track(s);
        return s;
    }
};

struct GateCase {
    std::string name;
    bool track;
    std::string livePreceding;
    long selectionLength;
    OverlayStateView overlay;
    std::optional<std::string> visibleText;
    std::string expectedReason;  // empty: valid
};

class SuggestionInteractionStateGateTest : public SuggestionInteractionStateTest,
                                           public ::testing::WithParamInterface<GateCase> {};

TEST_P(SuggestionInteractionStateGateTest, Gate) {
    const GateCase& c = GetParam();
    if (c.track) show("Hello ", "world peace");
    FocusedInputSnapshot snap = field(c.livePreceding);
    snap.selection.length = c.selectionLength;
    std::optional<std::string_view> visible;
    if (c.visibleText) visible = *c.visibleText;
    const auto result = state.validateAcceptance(snap, c.overlay, visible);
    if (c.expectedReason.empty()) {
        EXPECT_TRUE(result.valid()) << c.name << ": " << (result.invalid() ? result.invalid()->reason : "");
    } else {
        ASSERT_TRUE(result.invalid()) << c.name;
        EXPECT_EQ(result.invalid()->reason, c.expectedReason) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuggestionInteractionStateGateTest,
    ::testing::Values(
        GateCase{"nothing tracked", false, "Hello ", 3, OverlayStateView::visible("world peace"), std::nullopt,
                 std::string(State::kNoSuggestionReason)},
        GateCase{"selection", true, "Hello ", 2, OverlayStateView::visible("world peace"), std::nullopt,
                 std::string(State::kSelectionReason)},
        GateCase{"drawn text matches", true, "Hello ", 0, OverlayStateView::visible("world peace"), std::nullopt, ""},
        GateCase{"drawn text differs, reported text matches", true, "Hello ", 0, OverlayStateView::visible("word"),
                 std::string("world peace"), ""},
        GateCase{"drawn text differs", true, "Hello ", 0, OverlayStateView::visible("word"), std::string("word"),
                 std::string(State::kNoVisibleMatchReason)},
        GateCase{"reconciler hides", true, "Hello x", 0, OverlayStateView::visible("world peace"), std::nullopt,
                 "Overlay hidden because typed text diverged from the active suggestion."},
        GateCase{"typed to the end", true, "Hello world peace", 0, OverlayStateView::visible("world peace"),
                 std::nullopt, std::string(State::kNothingRemainingReason)},
        GateCase{"hidden overlay ignores typing", true, "Hello x", 0, OverlayStateView::hidden(), std::nullopt, ""}),
    [](const auto& paramInfo) {
        std::string n = paramInfo.param.name;
        for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(SuggestionInteractionStateTest, HiddenOverlayLeavesSessionAndChecksField) {
    const ActiveSuggestionSession s = show("Hello ", "world");
    FocusedInputSnapshot other = field("Hello wo");
    other.focusChangeSequence = 99;
    const auto result = state.validateAcceptance(other, OverlayStateView::hidden(), std::nullopt);
    ASSERT_TRUE(result.invalid());
    EXPECT_EQ(result.invalid()->reason, State::kFocusChangedReason);
    EXPECT_EQ(state.tracked->session, s);
}

TEST_F(SuggestionInteractionStateTest, TypingThroughTheVisibleWord) {
    show("Hello ", "world peace", false);
    auto result = state.validateAcceptance(field("Hello world"), OverlayStateView::visible("world"), std::nullopt);
    ASSERT_TRUE(result.invalid());
    EXPECT_EQ(result.invalid()->reason, State::kNextWordNotShownReason);
    EXPECT_EQ(state.tracked->session.consumedCharacterCount, 5);

    SuggestionInteractionState following;
    const FocusedInputContext base = following.contextBuffer().update(field("Hello "));
    following.track(ActiveSuggestionSession(base, "world peace", std::nullopt, true, 0, 0.1, SuggestionKind::continuation()));
    result = following.validateAcceptance(field("Hello world"), OverlayStateView::visible("world peace"), std::nullopt);
    ASSERT_TRUE(result.valid());
    EXPECT_EQ(result.valid()->session.consumedCharacterCount, 5);
    const auto full = following.prepareAcceptance(field("Hello world"), OverlayStateView::visible(" peace"), std::nullopt);
    ASSERT_TRUE(full.ready()) << full.invalid()->reason;
    EXPECT_EQ(full.ready()->acceptedChunk, " peace");
}

TEST_F(SuggestionInteractionStateTest, ConsumeInsertedText) {
    ActiveSuggestionSession s = show("", "Hello");
    EXPECT_TRUE(state.consumeInsertedText("Hello", s).isExhausted());
    EXPECT_FALSE(state.tracked);

    s = show("", "Hello there");
    const auto progress = state.consumeInsertedText("Hello", s);
    ASSERT_FALSE(progress.isExhausted());
    EXPECT_EQ(progress.advancedSession->consumedCharacterCount, 5);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingSyntheticInsert(5));

    s = show("", "Hello \n");
    EXPECT_TRUE(state.consumeInsertedText("Hello ", s).isExhausted());
}

TEST_F(SuggestionInteractionStateTest, AdvanceByTypedTextMovesTheLag) {
    ActiveSuggestionSession s = show("", "Hello");
    s = *state.advanceByTypedText("H", s);
    EXPECT_EQ(s.consumedCharacterCount, 1);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingTypedInput(0, 1));
    s = *state.advanceByTypedText("e", s);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingTypedInput(0, 2));
    ActiveSuggestionSession stale = s;
    stale.latency = 9;
    EXPECT_FALSE(state.advanceByTypedText("l", stale));
    // Typing to the end leaves an awaiting lag unchanged.
    s = *state.advanceByTypedText("llo", s);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingTypedInput(0, 2));

    s = show("", "Hi");
    s = *state.advanceByTypedText("Hi", s);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::settled());

    s = show("", "Hello there");
    s = state.consumeInsertedText("Hello", s).advancedSession.value();
    s = *state.advanceByTypedText(" ", s);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingSyntheticInsert(6));
}

TEST_F(SuggestionInteractionStateTest, RefreshKeepsLagAndCount) {
    ActiveSuggestionSession s = show("", "Hello");
    s = state.consumeInsertedText("He", s).advancedSession.value();
    const auto longer = state.refreshTrackedSession("Hello there", s);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->consumedCharacterCount, 2);
    EXPECT_EQ(state.tracked->lag, HostPublicationLag::awaitingSyntheticInsert(2));
    EXPECT_EQ(state.tracked->session.fullText, "Hello there");
    EXPECT_FALSE(state.refreshTrackedSession("Goodbye", *longer));
}

TEST_F(SuggestionInteractionStateTest, ReconcileStoredSession) {
    EXPECT_FALSE(state.reconcileStoredSession(field("x")));
    show("Hello ", "world");
    FocusedInputSnapshot elsewhere = field("x");
    elsewhere.processIdentifier = 1;
    EXPECT_TRUE(state.reconcileStoredSession(elsewhere));
    EXPECT_FALSE(state.reconcileStoredSession(field("Hello w")));
    state.contextBuffer().reset();
    EXPECT_TRUE(state.reconcileStoredSession(elsewhere));
    EXPECT_FALSE(state.reconcileStoredSession(field("Hello w")));
}

TEST_F(SuggestionInteractionStateTest, AdvanceTrackedSession) {
    EXPECT_FALSE(state.advanceTrackedSession(field("Hello ")));
    EXPECT_EQ(state.contextBuffer().nextGeneration(), 0u);
    show("Hello ", "world");
    auto result = state.advanceTrackedSession(field("Hello wo"));
    ASSERT_TRUE(result && result->valid());
    EXPECT_EQ(result->valid()->advancement->advancedBy, 2);
    EXPECT_EQ(state.tracked->session.consumedCharacterCount, 2);
    result = state.advanceTrackedSession(field("Hello wx"));
    ASSERT_TRUE(result && result->invalid());
    EXPECT_TRUE(state.tracked);
}

}  // namespace
}  // namespace dravel
