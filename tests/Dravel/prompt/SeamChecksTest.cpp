#include "Dravel/prompt/DegenerateOutputChecks.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/prompt/SentenceBoundary.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using R = SuggestionSuppressionReason;

TEST(DegenerateOutputChecksTest, NamesTheFirstReasonThatFires) {
    struct Case { std::string completion; std::string typed; std::optional<R> reason; };
    const std::vector<Case> cases{
        {"...!", "x", R::noWordContent},
        {"42", "x", std::nullopt},
        {", then", "and ", R::punctuationAfterSpace},
        {"\u2026 later", "and\t", R::punctuationAfterSpace},
        {", then", "and", std::nullopt},
        {"[INST] do this", "x", R::scaffolding},
        {"[Answer] yes", "x", R::scaffolding},
        {"see [Answer] yes", "x", std::nullopt},
        {"Home \u00B7 Products \u00B7 Shoes", "x", R::scaffolding},
        {"Home \u00B7 Products", "x", std::nullopt},
        {"a <div>tag</div>", "x", R::scaffolding},
        {"a <div>tag</div>", "<p>", std::nullopt},
        {"As an AI, I think", "x", R::scaffolding},
        {"well i can't help it", "x", R::scaffolding},
        {"the the the", "x", R::repetitiveContent},
        {"to be to be to be", "x", R::repetitiveContent},
        {"a b c a b c a b c", "x", R::repetitiveContent},
        {"to be or not to be", "x", std::nullopt},
        {"so we meet at the station later", "we will meet at the station", R::copiesPrecedingText},
        {"at the station", "we will meet at the station", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(degenerateOutputReason(c.completion, c.typed), c.reason) << c.completion;
}

TEST(SeamSpacingTest, SeparatingSpace) {
    struct Case { std::string typed; std::string suggestion; bool mode; bool expected; };
    const std::vector<Case> cases{
        {"Hello", "world", true, true},     {"Hello", ",world", true, false}, {"(", "note", true, false},
        {"it", "\u2019s", true, false},     {"at 10:", "30", true, false},    {"ratio:", "30", true, true},
        {"ratio:", "next", true, true},     {"say \"", "hi", true, false},    {"\"a\"", "b", true, true},
        {"Hello", "world", false, false},   {"Hello ", "world", true, false}, {"", "world", true, false},
        {"Hello", "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsSeparatingSpace(c.suggestion, c.typed, c.mode), c.expected) << c.typed << "|" << c.suggestion;
}

TEST(SeamSpacingTest, AdjustedLeadingSpaceAndAttachingPunctuation) {
    struct Case { std::string suggestion; std::string typed; std::optional<std::string> boundary; std::string expected; };
    const std::vector<Case> cases{
        {"  next", "word ", std::nullopt, "next"},
        {" next", "word", std::nullopt, " next"},
        {"   ", "word", std::string("word"), "   "},
        {"", "word", std::string("word"), ""},
        {" next", "word", std::string("word"), " next"},
        {"next", "word", std::string("word"), "next"},
        {"next", "word", std::string(""), " next"},
        {"\u00A0next", "word ", std::string("word "), "next"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestionWithAdjustedLeadingSpace(c.suggestion, c.typed, c.boundary), c.expected) << c.suggestion;
    EXPECT_TRUE(suggestionStartsWithAttachingPunctuation(" , and", "word "));
    EXPECT_FALSE(suggestionStartsWithAttachingPunctuation("(and", "word "));
    EXPECT_FALSE(suggestionStartsWithAttachingPunctuation(", and", "word"));
}

TEST(SeamSpacingTest, OverlapTrailingRepeatAndWordLimit) {
    EXPECT_EQ(trimmingOverlap("That it works", "I think that it"), " works");
    EXPECT_EQ(trimmingOverlap("it", "it"), "");
    EXPECT_EQ(trimmingOverlap("new words", "old text"), "new words");
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += "w" + std::to_string(i) + " ";
    EXPECT_EQ(trimmingOverlap(sixteen + "more", sixteen), sixteen + "more");  // no overlap beyond 15 words

    struct Repeat { std::string completion; std::string trailing; bool expected; };
    for (const Repeat& r : std::vector<Repeat>{{"the end", "the end of it", true},
                                               {"to", "to be", false},
                                               {"end.", "the end", false},
                                               {"the end of it all", "the end", true},
                                               {"the emd", "the end", true},
                                               {"abcdefgh", "abcxyzzz", false},
                                               {"abcdefgh", "abcdxyzz", true},
                                               {"anything", "", false}})
        EXPECT_EQ(completionRepeatsTrailingText(r.completion, r.trailing), r.expected) << r.completion;

    EXPECT_EQ(trimmedToWordLimit("w1 w2 w3 w4 w5, w6 w7 w8 w9 w10", 4, 7), "w1 w2 w3 w4 w5,");
    EXPECT_EQ(trimmedToWordLimit("w1 w2 w3 w4 w5 w6 w7 w8 w9 w10", 4, 7), "w1 w2 w3 w4 w5 w6 w7");
    EXPECT_EQ(trimmedToWordLimit("a b c  ", 1, 3), "a b c  ");
    EXPECT_EQ(trimmedToWordLimit("a b c d", 0, 0), "a b c d");
    EXPECT_EQ(trimmedToWordLimit("a, b c d", 3, 2), "a, b");
}

TEST(SentenceBoundaryTest, DetectsSentenceEnds) {
    struct Case { std::string text; bool expected; };
    const std::vector<Case> cases{
        {"I agree.", true},          {"I agree.  \n", true},        {"", false},
        {"   ", false},              {"Talk to Dr.", false},        {"apples, pears etc.", false},
        {"Talk to the doctor.", true}, {"ETC.", false},             {"See e.g.", false},
        {"Plan B.", false},          {"Chapter 3.", false},         {"He said \u201CStop.\u201D", true},
        {"(It works!)", true},       {"Really\uFF1F", true},        {"\u6587\u3002", true},
        {"Wait...", true},           {"No.", false},                {")", false},
        {".", true},                 {"Extraordinarily.", true},
    };
    for (const Case& c : cases) EXPECT_EQ(endsAtSentenceBoundary(c.text), c.expected) << c.text;
    EXPECT_TRUE(isSentenceEndingPeriod(".x", 0));
    EXPECT_FALSE(isSentenceEndingPeriod("3.5", 1));
}

}  // namespace
}  // namespace dravel
