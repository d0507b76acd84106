#include "Dravel/history/DictionaryWordPrefixIndex.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Candidate = WordPrefixIndex::Candidate;

TEST(DictionaryWordPrefixIndexTest, ReadsOnlyUsableLinesInWordOrder) {
    DictionaryWordPrefixIndex index("hello 5120\ndon't 300\nhello\nhello x\nhello 0\nabc -3\n\nzebra\t+7 extra\n"
                                    "apple 12\nhello 9\n",
                                    std::nullopt);
    EXPECT_EQ(index.words(), (std::vector<Candidate>{{"apple", 12}, {"hello", 5120}, {"hello", 9}, {"zebra", 7}}));
    // Carriage-return line ends do not end a line.
    DictionaryWordPrefixIndex crlf("hello 5\r\nworld 6\r\n", std::nullopt);
    EXPECT_EQ(crlf.words(), (std::vector<Candidate>{{"hello", 5}}));
}

TEST(DictionaryWordPrefixIndexTest, CandidatesAreTheTwoMostFrequentLongerWords) {
    DictionaryWordPrefixIndex index("the 100\nthere 50\nthen 50\nthey 80\ntheory 10\nother 99\n", std::nullopt);
    EXPECT_TRUE(index.candidates("th").empty());
    EXPECT_EQ(index.candidates("the"), (std::vector<Candidate>{{"they", 80}, {"then", 50}}));
    EXPECT_EQ(index.candidates("THE"), (std::vector<Candidate>{{"they", 80}, {"then", 50}}));
    EXPECT_TRUE(index.candidates("xyz").empty());
}

TEST(DictionaryWordPrefixIndexTest, TooManyMatchesGiveNoCandidates) {
    std::string text;
    for (int i = 0; i < 513; ++i) {
        std::string word = "abc";
        for (int n = i; n > 0 || word.size() == 3; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
        text += word + " 1\n";
    }
    EXPECT_TRUE(DictionaryWordPrefixIndex(text, std::nullopt).candidates("abc").empty());
}

TEST(DictionaryWordPrefixIndexTest, TurkishLocaleLowerCasesTheDottedCapital) {
    DictionaryWordPrefixIndex index("istanbul 10\n", std::string("tr"));
    EXPECT_EQ(index.candidates("İst"), (std::vector<Candidate>{{"istanbul", 10}}));
}

TEST(DictionaryWordPrefixIndexTest, ContextWords) {
    auto words = DictionaryWordPrefixIndex::gatherContextWords(
        "We met at the station. stat", "and the well-known \"quoted\" 'apos' x2y", "notes here");
    EXPECT_TRUE(words.contains("station"));
    EXPECT_FALSE(words.contains("stat"));
    EXPECT_TRUE(words.contains("well-known"));
    EXPECT_TRUE(words.contains("quoted"));
    EXPECT_FALSE(words.contains("'apos'"));
    EXPECT_FALSE(words.contains("apos"));
    EXPECT_TRUE(words.contains("notes"));
    EXPECT_TRUE(words.contains("We"));
    // The same word earlier in the text still counts.
    auto again = DictionaryWordPrefixIndex::gatherContextWords("stat one stat", "", "");
    EXPECT_TRUE(again.contains("stat"));
}

TEST(DictionaryWordPrefixIndexTest, BestCompletion) {
    struct Case {
        std::string fragment;
        std::set<std::string> context;
        std::vector<Candidate> candidates;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"val", {"Valencia"}, {{"value", 1000}}, "encia"},
        {"VAL", {"Valencia"}, {}, "ENCIA"},
        {"val", {"valencia", "Valencia"}, {}, "encia"},
        {"val", {"valencia", "valley"}, {{"value", 1000}}, std::nullopt},
        {"val", {}, {{"value", 400}, {"valid", 100}}, "ue"},
        {"val", {}, {{"value", 399}, {"valid", 100}}, std::nullopt},
        {"val", {}, {{"value", 1}}, "ue"},
        {"va", {"valencia"}, {}, std::nullopt},
        {"va1", {"va1ue"}, {}, std::nullopt},
        {"it's", {"it'sy"}, {}, std::nullopt},
        {"val", {}, {}, std::nullopt},
        {"Val", {"valencia"}, {}, "encia"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictionaryWordPrefixIndex::completion(c.fragment, c.context, c.candidates, std::nullopt), c.expected)
            << c.fragment;
}

}  // namespace
}  // namespace dravel
