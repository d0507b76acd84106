#include "Dravel/session/AcceptanceChunking.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

namespace R = SuggestionSessionReconciler;

struct WordCase {
    std::string text;
    std::string keepingPunctuation;
    std::string droppingPunctuation;
};

class AcceptanceChunkingWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(AcceptanceChunkingWordTest, CutsTheNextWord) {
    const WordCase& c = GetParam();
    EXPECT_EQ(R::nextWordChunk(c.text, true), c.keepingPunctuation);
    EXPECT_EQ(R::nextWordChunk(c.text, false), c.droppingPunctuation);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptanceChunkingWordTest,
    ::testing::Values(WordCase{"", "", ""},
                      WordCase{"  hello, world", "  hello,", "  hello"},
                      WordCase{"\u2014 next step", "\u2014 next", "\u2014"},
                      WordCase{"(see notes)", "(see", "(see"},
                      WordCase{"   ", "   ", "   "},
                      WordCase{"\n\nNext line", "\n\nNext", "\n\nNext"},
                      WordCase{"\u3001\u6B21\u3078", "\u3001", "\u3001"},
                      WordCase{"\u300C\u5F15\u7528\u300D", "\u300C", "\u300C"},
                      // Japanese: the first segmented word with its attached full stop.
                      WordCase{"\u79C1\u3002\u5143\u6C17", "\u79C1\u3002", "\u79C1"},
                      // Arabic (right to left) is spaced like Latin text.
                      WordCase{" \u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645", " \u0645\u0631\u062D\u0628\u0627",
                               " \u0645\u0631\u062D\u0628\u0627"},
                      WordCase{"e\u0301te\u0301, yes", "e\u0301te\u0301,", "e\u0301te\u0301"},
                      WordCase{"\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD"}));

TEST(AcceptanceChunkingTest, UnspacedChineseTakesOneSegmentedWordAtATime) {
    const std::string text = "\u6211\u4EEC\u660E\u5929\u89C1\u3002";  // 我们明天见。
    const std::string_view first = R::nextWordChunk(text, true);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.size(), text.size());
    EXPECT_TRUE(std::string_view(text).starts_with(first));
}

struct PhraseCase {
    std::string text;
    std::string phrase;
};

class AcceptanceChunkingPhraseTest : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(AcceptanceChunkingPhraseTest, StopsAtThePhraseEnd) {
    const PhraseCase& c = GetParam();
    EXPECT_EQ(R::nextPhraseChunk(c.text, true), c.phrase);
    EXPECT_EQ(R::nextPhraseChunk(c.text, false), c.phrase);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptanceChunkingPhraseTest,
    ::testing::Values(PhraseCase{"Thanks for the help. See you", "Thanks for the help."},
                      PhraseCase{"Yes, of course. Bye", "Yes, of course."},
                      PhraseCase{"Mr. Smith arrived. Then", "Mr. Smith arrived."},
                      PhraseCase{"He said \u201Cstop.\u201D Then", "He said \u201Cstop.\u201D"},
                      PhraseCase{"first line\nsecond", "first line\n"},
                      PhraseCase{"\nsecond", "\n"},
                      PhraseCase{"first line\r\nsecond line", "first line\r\nsecond line"},
                      PhraseCase{"no boundary here", "no boundary here"},
                      PhraseCase{"Really? Yes", "Really?"},
                      PhraseCase{"\u306F\u3044\u3001\u305D\u3046\u3067\u3059", "\u306F\u3044\u3001"},
                      PhraseCase{"", ""}));

TEST(AcceptanceChunkingTest, PhraseBoundaries) {
    EXPECT_FALSE(R::endsAtPhraseBoundary(""));
    EXPECT_FALSE(R::endsAtPhraseBoundary("\")"));
    EXPECT_FALSE(R::endsAtPhraseBoundary("a, b; c:"));
    EXPECT_TRUE(R::endsAtPhraseBoundary("done!)"));
    EXPECT_TRUE(R::endsAtPhraseBoundary("\u306F\u3044\uFF0C"));
    EXPECT_FALSE(R::endsAtPhraseBoundary("Chapter 3."));
}

TEST(AcceptanceChunkingTest, WordJoinTail) {
    EXPECT_EQ(R::wordJoinTail("hello", "hello  world"), "hello  ");
    EXPECT_EQ(R::wordJoinTail("hello", "hello\t world"), "hello\t ");
    EXPECT_EQ(R::wordJoinTail("hello,", "hello, world"), "hello,");
    EXPECT_EQ(R::wordJoinTail("hello", "hello\nworld"), "hello");
    EXPECT_EQ(R::wordJoinTail("\u6F22", "\u6F22 x"), "\u6F22");
    EXPECT_EQ(R::wordJoinTail("", " x"), "");
}

TEST(AcceptanceChunkingTest, FinalChunkText) {
    EXPECT_EQ(R::finalChunkText(" world", "Hello "), "world");
    EXPECT_EQ(R::finalChunkText(" world", "Hello"), " world");
    EXPECT_EQ(R::finalChunkText(" world", "Hello\n"), " world");
    EXPECT_EQ(R::finalChunkText("  ", "Hello "), "");
    EXPECT_EQ(R::finalChunkText("\nworld", "Hello "), "\nworld");
    EXPECT_EQ(R::finalChunkText(" world", ""), " world");
}

TEST(AcceptanceChunkingTest, WordCount) {
    EXPECT_EQ(R::wordCount("Hello, world!"), 2);
    EXPECT_EQ(R::wordCount("\u2014 ok"), 1);
    EXPECT_EQ(R::wordCount(" \t\n "), 0);
    EXPECT_EQ(R::wordCount("\u79C1\u306F\u5B66\u751F\u3067\u3059\u3002"), 1);
    EXPECT_EQ(R::wordCount("one\ntwo"), 2);
}

TEST(AcceptanceChunkingTest, SegmentationRanges) {
    EXPECT_TRUE(R::firstScalarIsInRange("\u0E01"));
    EXPECT_TRUE(R::firstScalarIsInRange("\uAC00"));
    EXPECT_TRUE(R::firstScalarIsInRange("\uD7A3"));
    EXPECT_FALSE(R::firstScalarIsInRange("\uD7A4"));
    EXPECT_FALSE(R::firstScalarIsInRange("\u3001"));
    EXPECT_FALSE(R::firstScalarIsInRange("\u2E80"));
    EXPECT_FALSE(R::firstScalarIsInRange("a"));
    EXPECT_FALSE(R::firstScalarIsInRange(""));
}

}  // namespace
}  // namespace dravel
