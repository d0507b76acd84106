#include "Dravel/session/ContextBuffer.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Dravel/session/SpeculativeBet.h"
#include "Dravel/session/SuggestionContinuationPlan.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing_support::field;

TEST(ExpectedPostInsertSnapshotTest, AfterReplacing) {
    EXPECT_FALSE(afterReplacing(field("ab"), 0, "x"));
    EXPECT_FALSE(afterReplacing(field("ab"), 3, "x"));
    EXPECT_FALSE(afterReplacing(field("a\U0001F600"), 1, "x"));
    const auto emoji = afterReplacing(field("a\U0001F600"), 2, "x");
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->precedingText, "ax");
    EXPECT_EQ(emoji->selection, (TextRange{2, 0}));
    EXPECT_FALSE(afterReplacing(field("cafe\u0301"), 1, "x"));  // inside a composed character

    FocusedInputSnapshot s = field("I saw teh");
    s.selection.location = 10;
    const auto fixed = afterReplacing(s, 4, " the!!");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->selection.location, 12);
    EXPECT_EQ(fixed->precedingText, "I saw the!!");
}

TEST(ExpectedPostInsertSnapshotTest, WithPrecedingTextKeepsTheRest) {
    FocusedInputSnapshot s = field("Hi", "after");
    s.selection = TextRange{1, 1};
    const FocusedInputSnapshot t = withPrecedingText(s, "Hi there", 8);
    EXPECT_EQ(t.trailingText, "after");
    EXPECT_EQ(t.elementIdentifier, s.elementIdentifier);
    EXPECT_EQ(t.selection, (TextRange{8, 0}));
}

TEST(SpeculativeBetTest, MatchAndPark) {
    ContextBuffer buffer;
    const FocusedInputContext expected = buffer.update(field("Hello world"));
    SuggestionResult result;
    result.generation = expected.generation;

    SpeculativeBet idle;
    EXPECT_FALSE(idle.matches(expected.sessionIdentity(), expected.textState()));
    EXPECT_FALSE(idle.park(result, 1, expected));

    SpeculativeBet bet = SpeculativeBet::awaitingPublish(expected);
    EXPECT_TRUE(bet.matches(expected.sessionIdentity(), expected.textState()));
    FocusedInputSnapshot offByOne = field("Hello world");
    offByOne.selection.location -= 1;
    EXPECT_FALSE(bet.matches(offByOne.sessionIdentity(), offByOne.textState()));

    SuggestionResult other = result;
    other.generation += 1;
    EXPECT_FALSE(bet.park(other, 1, expected));

    FocusedInputSnapshot untitled = field("Hello");
    FocusedInputContext live(untitled, 9);
    live.windowTitle.reset();
    EXPECT_TRUE(bet.park(result, 7, live));
    ASSERT_TRUE(bet.parked());
    EXPECT_EQ(bet.parked()->workID, 7u);

    FocusedInputContext elsewhere = live;
    elsewhere.focusChangeSequence += 1;
    EXPECT_FALSE(bet.park(result, 8, elsewhere));
}

TEST(SuggestionContinuationPlanTest, Make) {
    FocusedInputSnapshot secure = field("Hi ");
    secure.isSecure = true;
    EXPECT_FALSE(SuggestionContinuationPlan::make("word", secure));
    FocusedInputSnapshot selected = field("Hi ");
    selected.selection.length = 1;
    EXPECT_FALSE(SuggestionContinuationPlan::make("word", selected));
    EXPECT_FALSE(SuggestionContinuationPlan::make("  ", field("Hi ")));

    const auto plan = SuggestionContinuationPlan::make("word", field("Hi "));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->targetSnapshot.precedingText, "Hi word");
    EXPECT_EQ(plan->requestSnapshot.precedingText, "Hi word ");
    EXPECT_EQ(plan->requestSnapshot.selection.location, 8);
    EXPECT_EQ(plan->joiningSeparator, " ");
    EXPECT_TRUE(plan->applies(field("Hi word ")));
    EXPECT_FALSE(plan->applies(field("Hi word")));
    EXPECT_TRUE(plan->showsTarget(field("Hi word")));

    const auto spaced = SuggestionContinuationPlan::make("word ", field("Hi "));
    EXPECT_EQ(spaced->joiningSeparator, "");
    EXPECT_EQ(spaced->requestSnapshot, spaced->targetSnapshot);
    EXPECT_FALSE(spaced->applies(field("Hi word ")));
}

TEST(SuggestionContinuationPlanTest, JoinedContinuation) {
    const auto joined = SuggestionContinuationPlan::make("word", field("Hi "));
    EXPECT_EQ(joined->joinedContinuation("next"), " next");
    EXPECT_EQ(joined->joinedContinuation(" next"), " next");
    EXPECT_EQ(joined->joinedContinuation(" \n "), "");
    const auto spaced = SuggestionContinuationPlan::make("word ", field("Hi "));
    EXPECT_EQ(spaced->joinedContinuation("  next"), "next");
    const auto broken = SuggestionContinuationPlan::make("word\n", field("Hi "));
    EXPECT_EQ(broken->joinedContinuation("  next"), "  next");
}

TEST(SuggestionContinuationPlanTest, LongDocumentFallback) {
    const std::string longText(5000, 'a');
    const auto plan = SuggestionContinuationPlan::make("b", field(longText + " "));
    ASSERT_TRUE(plan);
    FocusedInputSnapshot live = field("x" + longText + " b ");
    EXPECT_TRUE(plan->isContinuation(live, plan->requestSnapshot));
    const auto shortPlan = SuggestionContinuationPlan::make("b", field("a "));
    EXPECT_FALSE(shortPlan->isContinuation(field("xa b "), shortPlan->requestSnapshot));
}

TEST(SuggestionContinuationPlanTest, SessionsMatch) {
    FocusedInputSnapshot web = field("x");
    web.isWebContentField = true;
    web.inputFrameRect = Rect(10, 20, 100.0, 30);
    FocusedInputContext other(web, 1);
    other.elementIdentifier = "different";
    other.inputFrameRect = Rect(10, 20, 100.4, 30);
    EXPECT_TRUE(sessionsMatch(web, other));
    other.inputFrameRect = Rect(10, 20, 100.6, 30);
    EXPECT_FALSE(sessionsMatch(web, other));
    FocusedInputContext sameElement(web, 1);
    sameElement.role = "AXTextField";
    EXPECT_FALSE(sessionsMatch(web, sameElement));
}

TEST(SuggestionContinuationPlanTest, EstimatedTextWidth) {
    const FallbackTextWidthMeasurer measurer;
    EXPECT_DOUBLE_EQ(estimatedTextWidth("abcd", 7.5, ResolvedFieldStyle{std::string("X"), {}, 40.0, {}}, measurer), 30.0);
    const double systemWidth = estimatedTextWidth("abcd", std::nullopt, std::nullopt, measurer);
    EXPECT_DOUBLE_EQ(systemWidth, *measurer.singleLineWidth("abcd", "", 14.0));
    const double styled = estimatedTextWidth("abcd", std::nullopt, ResolvedFieldStyle{{}, {}, 28.0, {}}, measurer);
    EXPECT_DOUBLE_EQ(styled, 2 * systemWidth);
}

}  // namespace
}  // namespace dravel
