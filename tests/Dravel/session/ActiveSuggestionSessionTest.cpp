#include "Dravel/session/ActiveSuggestionSession.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

using testing_support::session;

struct RemainingCase {
    std::string fullText;
    std::optional<long> initialVisible;
    bool showFollowingWords;
    long consumed;
    std::string remaining;
};

class ActiveSuggestionSessionRemainingTest : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(ActiveSuggestionSessionRemainingTest, RemainingVisibleText) {
    const RemainingCase& c = GetParam();
    ActiveSuggestionSession s = session("Dear ", c.fullText, 0, c.showFollowingWords);
    s.initialVisibleCharacterCount = c.initialVisible;
    s.consumedCharacterCount = c.consumed;  // unclamped on purpose
    EXPECT_EQ(s.remainingVisibleText(), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActiveSuggestionSessionRemainingTest,
    ::testing::Values(RemainingCase{"Hello world", std::nullopt, true, 6, "world"},
                      RemainingCase{"Hello world", std::nullopt, false, 6, "world"},
                      RemainingCase{"Hello there friend", std::nullopt, false, 0, "Hello"},
                      RemainingCase{"Hello there friend", std::nullopt, false, 5, " there"},
                      RemainingCase{"Hello world", 5, true, 2, "llo"},
                      RemainingCase{"Hello world", 5, true, 5, " world"},
                      RemainingCase{"Hello world", std::nullopt, true, -4, "Hello world"},
                      RemainingCase{"Hello world", std::nullopt, true, 40, ""},
                      RemainingCase{"\U0001F44D\U0001F3FD ok", std::nullopt, true, 1, " ok"}));

TEST(ActiveSuggestionSessionTest, Exhaustion) {
    EXPECT_TRUE(session("", "Done.\n\n", 5).isExhausted());
    EXPECT_FALSE(session("", "Done. x", 5).isExhausted());
    ActiveSuggestionSession s = session("", "Hello");
    s.consumedCharacterCount = 99;
    EXPECT_TRUE(s.isExhausted());
}

TEST(ActiveSuggestionSessionTest, ClampsCounts) {
    ActiveSuggestionSession s = session("", "abcdefghijklmnopqrst");
    EXPECT_EQ(s.withConsumedCharacterCount(-3).consumedCharacterCount, 0);
    EXPECT_EQ(s.withConsumedCharacterCount(1000).consumedCharacterCount, 20);
    s.initialVisibleCharacterCount = 50;
    EXPECT_EQ(s.withConsumedCharacterCount(1).initialVisibleCharacterCount, 20);
    const ActiveSuggestionSession made(s.baseContext, "abc", 9, true, 7, 0, SuggestionKind::continuation());
    EXPECT_EQ(made.consumedCharacterCount, 3);
    EXPECT_EQ(made.initialVisibleCharacterCount, 3);
}

TEST(ActiveSuggestionSessionTest, Extension) {
    const ActiveSuggestionSession s = session("", "Hel", 2);
    const auto longer = s.extended("Hello");
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->fullText, "Hello");
    EXPECT_EQ(longer->consumedCharacterCount, 2);
    // "Help" begins with "Hel", so it extends the session; a text that does
    // not begin with the full text does not.
    EXPECT_TRUE(s.extended("Help"));
    EXPECT_FALSE(s.extended("Hat"));
    ActiveSuggestionSession correction = s;
    correction.kind = SuggestionKind::correction("teh");
    EXPECT_FALSE(correction.extended("Hello"));
    EXPECT_TRUE(session("", "").extended("anything"));
}

TEST(ActiveSuggestionSessionTest, Equality) {
    ActiveSuggestionSession a = session("Dear ", "John");
    ActiveSuggestionSession b = a;
    EXPECT_EQ(a, b);
    b.latency = 0.5;
    EXPECT_NE(a, b);
    a.latency = std::nan("");
    EXPECT_FALSE(a == a);
    ActiveSuggestionSession c = session("Dear ", "John");
    c.baseContext.generation = 2;
    EXPECT_NE(session("Dear ", "John"), c);
    // Canonically equivalent texts are the same suggestion.
    EXPECT_EQ(session("", "caf\u00E9"), session("", "cafe\u0301"));
}

}  // namespace
}  // namespace dravel
