#include "Dravel/history/TypingHistoryPhrasePredictor.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing::makeRecord;

TypingHistoryPhrasePredictor predictorOf(const std::vector<std::string>& texts, int repeats = 1) {
    std::vector<TypingHistoryRecord> records;
    for (int r = 0; r < repeats; ++r)
        for (const auto& text : texts) records.push_back(makeRecord(text));
    return TypingHistoryPhrasePredictor(records);
}

TEST(TypingHistoryPhrasePredictorTest, TokensKeepPunctuationAndFoldRunsOfLineBreaks) {
    EXPECT_EQ(TypingHistoryPhrasePredictor::phraseTokens("Hello, world!\r\n\n  \nNext\u2028line \tend"),
              (std::vector<std::string>{"Hello,", "world!", "\n", "Next", "\n", "line", "end"}));
    EXPECT_TRUE(TypingHistoryPhrasePredictor::phraseTokens(" \t ").empty());
}

TEST(TypingHistoryPhrasePredictorTest, AnEmptyHistoryPredictsNothing) {
    TypingHistoryPhrasePredictor predictor(std::vector<TypingHistoryRecord>{});
    EXPECT_EQ(predictor.vocabularySize(), 0u);
    EXPECT_FALSE(predictor.continuation("thanks for the ", 8, false));
}

TEST(TypingHistoryPhrasePredictorTest, ContinuationsFollowTheTable) {
    const auto predictor = predictorOf({"thanks for the help with the move. see you soon",
                                        "I will see you on Monday at noon",
                                        "Dear team,\nplease find attached"},
                                       5);
    struct Case {
        std::string name;
        std::string text;
        int maxWords;
        bool newlines;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"completes a partial word, then a blank and the next word", "thanks for the hel", 8, false, "p with the move."},
        {"stops after a sentence end", "thanks for ", 8, false, "the help with the move."},
        {"a word limit", "thanks for ", 2, false, "the help"},
        {"limit zero", "thanks for ", 0, false, std::nullopt},
        {"the user's capitals", "I will see you on mon", 8, false, "day at noon"},
        {"only two words: the short context", "see you ", 1, false, std::nullopt},
        {"one word before the caret", "you ", 8, false, std::nullopt},
        {"an unknown word before the caret", "thanks for zzz ", 8, false, std::nullopt},
        {"an unknown third word: the short context", "zzz for the ", 3, false, "help with the"},
        {"line break not allowed", "Dear team,", 8, false, std::nullopt},
        {"line break allowed", "Dear team, ", 8, true, "\nplease find attached"},
    };
    for (const Case& c : cases) EXPECT_EQ(predictor.continuation(c.text, c.maxWords, c.newlines), c.expected) << c.name;
}

TEST(TypingHistoryPhrasePredictorTest, ASingleWordNeedsFiveSightingsAndADominantWordNeedsItsShare) {
    const auto rare = predictorOf({"well see you soon"}, 3);
    EXPECT_FALSE(rare.continuation("well see you ", 1, false)) << "one word seen 3 times";
    const auto often = predictorOf({"well see you soon"}, 5);
    EXPECT_EQ(often.continuation("well see you ", 1, false), "soon");

    auto mixed = predictorOf({"we said the answer is yes", "we said the answer is no"}, 4);
    EXPECT_FALSE(mixed.continuation("said the answer is ", 8, false)) << "no word reaches 60 %";
}

TEST(TypingHistoryPhrasePredictorTest, AKnownContextWithoutADominantWordStopsEvenWhenTheShortOneWouldAnswer) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back("x meet at " + std::string(1, static_cast<char>('a' + i)) + "word");
    for (int i = 0; i < 20; ++i) texts.push_back("y meet at noon");
    const auto predictor = predictorOf(texts);
    EXPECT_EQ(predictor.continuation("unknown meet at ", 1, false), "noon") << "the short context alone answers";
    EXPECT_FALSE(predictor.continuation("x meet at ", 1, false));
    EXPECT_EQ(predictor.continuation("y meet at ", 1, false), "noon");
}

}  // namespace
}  // namespace dravel
