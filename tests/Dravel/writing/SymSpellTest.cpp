#include "Dravel/writing/SymSpell.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravel {
namespace {

std::vector<std::string> terms(const std::vector<SymSpellSuggestion>& suggestions) {
    std::vector<std::string> out;
    for (const auto& s : suggestions) out.push_back(s.term);
    return out;
}

TEST(SymSpellTest, ParsesDictionaryLines) {
    SymSpell index(2, 7);
    index.load("the 100\nzero 0\nneg -5\nplus +7\nmany 3 extra fields\nwords seven\nsingle\n\nthe 999\n  spaced\t\t 4 \n");
    EXPECT_EQ(index.words().at("the"), 100);
    EXPECT_EQ(index.words().at("plus"), 7);
    EXPECT_EQ(index.words().at("many"), 3);
    EXPECT_EQ(index.words().at("spaced"), 4);
    EXPECT_FALSE(index.words().contains("zero"));
    EXPECT_FALSE(index.words().contains("neg"));
    EXPECT_FALSE(index.words().contains("words"));
    EXPECT_FALSE(index.words().contains("single"));
    EXPECT_EQ(index.wordsList(), (std::vector<std::string>{"the", "plus", "many", "spaced"}));
    EXPECT_EQ(index.maxDictionaryWordLength(), 6);
}

TEST(SymSpellTest, EditDistanceIsOptimalStringAlignment) {
    struct Case {
        std::string_view a, b;
        std::int64_t limit, expected;
    };
    for (const auto& c : {Case{"teh", "the", 2, 1}, Case{"tehx", "they", 2, 2}, Case{"", "ab", 2, 2},
                          Case{"", "abc", 2, -1}, Case{"kitten", "sitting", 3, 3}, Case{"kitten", "sitting", 2, -1},
                          Case{"ca", "abc", 3, 3}, Case{"café", "cafe\u0301", 2, 0}, Case{"naïve", "naive", 2, 1},
                          Case{"abcdef", "abcdefghij", 2, -1}}) {
        EXPECT_EQ(SymSpell::editDistance(c.a, c.b, c.limit), c.expected) << c.a << " / " << c.b;
    }
}

TEST(SymSpellTest, DeleteVariantsAndHash) {
    SymSpell index(2, 7);
    EXPECT_EQ(index.deleteVariants("ab"), (std::unordered_set<std::string>{"", "ab", "a", "b"}));
    EXPECT_EQ(index.deleteVariants("abcdefghij").size(), 1u + 7u + 21u);
    EXPECT_EQ(SymSpell::deleteHash(""), static_cast<std::int64_t>(0xcbf29ce484222325ULL));
    EXPECT_EQ(SymSpell::deleteHash("a"), static_cast<std::int64_t>(0xaf63dc4c8601ec8cULL));
}

TEST(SymSpellTest, LookupRules) {
    SymSpell index(2, 7);
    index.load("the 500\nthem 300\nthey 300\nten 50\nto 1000\na 90\nabcdefghij 5\n");
    // An exact match returns only itself.
    EXPECT_EQ(index.lookup("the"), (std::vector<SymSpellSuggestion>{{"the", 0, 500}}));
    // Distance first, then count, then the order found.
    EXPECT_EQ(terms(index.lookup("teh")), (std::vector<std::string>{"the", "ten", "to", "them", "they"}));
    auto thex = index.lookup("thez");
    ASSERT_GE(thex.size(), 3u);
    EXPECT_EQ(thex[0].term, "the");
    EXPECT_EQ(thex[1].term, "them");
    EXPECT_EQ(thex[2].term, "they");
    // A prefix match that differs beyond seven characters by three edits.
    EXPECT_TRUE(index.lookup("abcdefgxyz").empty());
    // A maximum above the index's is lowered.
    EXPECT_EQ(index.lookup("teh", 5), index.lookup("teh"));
    EXPECT_TRUE(index.lookup("teh", 0).empty());
    // Longer than any word by more than the maximum.
    EXPECT_TRUE(index.lookup("abcdefghijklm").empty());
    EXPECT_FALSE(index.lookup("abcdefghijkl").empty());
}

// A dictionary large enough that adding its words one by one folds the
// waiting deletes into the sorted buckets several times over.
std::string generatedDictionary(int words) {
    std::string text;
    const std::string letters = "etaoinshrdlucmfw";
    for (int i = 0; i < words; ++i) {
        std::string word;
        for (int n = i + 1; n > 0; n /= static_cast<int>(letters.size())) word += letters[n % letters.size()];
        text += word + (i % 3 == 0 ? "s" : "") + " " + std::to_string(1000 - i % 997) + "\n";
    }
    return text;
}

TEST(SymSpellTest, BucketsKeepTheOrderWordsWereAddedInHoweverTheyWereAdded) {
    const std::string text = generatedDictionary(3000);
    SymSpell loaded(2, 7);
    loaded.load(text);
    SymSpell oneByOne(2, 7);
    SymSpell loadedThenAdded(2, 7);
    loadedThenAdded.load(text.substr(0, text.size() / 2));
    std::size_t position = 0;
    for (const auto& word : loaded.wordsList()) {
        oneByOne.addWord(word, loaded.words().at(word));
        if (position++ >= loadedThenAdded.wordsList().size()) loadedThenAdded.addWord(word, loaded.words().at(word));
    }
    ASSERT_EQ(oneByOne.wordsList(), loaded.wordsList());
    ASSERT_EQ(loadedThenAdded.wordsList(), loaded.wordsList());
    for (std::string_view probe : {"", "e", "te", "tes", "eat", "snore", "shrdl", "ooooo", "etaoinsh", "tt", "x"}) {
        const auto hash = SymSpell::deleteHash(probe);
        const auto bucket = loaded.deleteBucket(hash);
        EXPECT_TRUE(std::is_sorted(bucket.begin(), bucket.end())) << probe;
        EXPECT_EQ(oneByOne.deleteBucket(hash), bucket) << probe;
        EXPECT_EQ(loadedThenAdded.deleteBucket(hash), bucket) << probe;
        EXPECT_EQ(oneByOne.lookup(probe), loaded.lookup(probe)) << probe;
        EXPECT_EQ(loadedThenAdded.lookup(probe), loaded.lookup(probe)) << probe;
    }
    // Every word is filed under its own key and found again by it.
    for (std::size_t i = 0; i < loaded.wordsList().size(); i += 97) {
        const auto& word = loaded.wordsList()[i];
        const auto bucket = loaded.deleteBucket(SymSpell::deleteHash(word.substr(0, 7)));
        EXPECT_NE(std::find(bucket.begin(), bucket.end(), static_cast<std::int32_t>(i)), bucket.end()) << word;
    }
}

TEST(SymSpellTest, AWordAddedAfterTheLoadIsFoundAfterTheLoadedOnes) {
    SymSpell index(2, 7);
    index.load("thin 50\nthan 40\n");
    index.addWord("then", 40);
    index.addWord("thon", 40);
    EXPECT_EQ(index.deleteBucket(SymSpell::deleteHash("thn")), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(terms(index.lookup("thxn")), (std::vector<std::string>{"thin", "than", "then", "thon"}));
    EXPECT_EQ(index.lookup("then"), (std::vector<SymSpellSuggestion>{{"then", 0, 40}}));
}

TEST(SymSpellTest, EmptyIndexAndEmptyInput) {
    SymSpell empty(2, 7);
    EXPECT_TRUE(empty.lookup("anything").empty());
    SymSpell index(2, 7);
    index.load("to 10\na 5\nthe 7\n");
    EXPECT_EQ(index.lookup(""), (std::vector<SymSpellSuggestion>{{"a", 1, 5}, {"to", 2, 10}}));
}

TEST(SymSpellTest, ACancelledLoadStopsEarly) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "word" + std::to_string(i) + " 10\n";
    platform::CancellationToken cancellation;
    SymSpell whole(2, 7);
    EXPECT_TRUE(whole.load(many, cancellation));
    EXPECT_EQ(whole.wordsList().size(), 5000u);
    cancellation.cancel();
    SymSpell stopped(2, 7);
    EXPECT_FALSE(stopped.load(many, cancellation));
    EXPECT_LT(stopped.wordsList().size(), 300u);
}

}  // namespace
}  // namespace dravel
