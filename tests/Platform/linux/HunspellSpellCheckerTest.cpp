#include "Platform/linux/HunspellSpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace dravel::platform {
namespace {

TEST(HunspellSpellCheckerTest, FindsTheFirstMisspelledWordFromTheStartOffset) {
    HunspellSpellChecker checker;
    auto tag = checker.uniqueSpellDocumentTag();
    EXPECT_EQ(checker.checkSpelling("I went ther", 0, std::nullopt, tag), (TextRange{7, 4}));
    EXPECT_EQ(checker.checkSpelling("teh cat sat on teh mat", 1, std::string("en"), tag), (TextRange{15, 3}));
    EXPECT_EQ(checker.checkSpelling("The cat sat, happily.", 0, std::nullopt, tag), std::nullopt);
    // UTF-16 offsets: the emoji counts two units.
    EXPECT_EQ(checker.checkSpelling("\U0001F600 wrold", 0, std::nullopt, tag), (TextRange{3, 5}));
}

TEST(HunspellSpellCheckerTest, UsesTheNamedLanguage) {
    HunspellSpellChecker checker;
    auto tag = checker.uniqueSpellDocumentTag();
    EXPECT_EQ(checker.checkSpelling("Straße", 0, std::string("de"), tag), std::nullopt);
    EXPECT_TRUE(checker.checkSpelling("Straße", 0, std::string("en"), tag).has_value());
    EXPECT_EQ(checker.checkSpelling("bonjour", 0, std::string("fr_FR"), tag), std::nullopt);
    // A language without a dictionary flags nothing.
    EXPECT_EQ(checker.checkSpelling("qwzx", 0, std::string("xx"), tag), std::nullopt);
}

TEST(HunspellSpellCheckerTest, GuessesForAMisspelledWord) {
    HunspellSpellChecker checker;
    auto tag = checker.uniqueSpellDocumentTag();
    auto guesses = checker.guesses("teh", TextRange{0, 3}, std::nullopt, tag);
    EXPECT_NE(std::find(guesses.begin(), guesses.end(), "the"), guesses.end());
    EXPECT_TRUE(checker.guesses("", TextRange{0, 0}, std::nullopt, tag).empty());
}

TEST(HunspellSpellCheckerTest, ResolvesDictionaryNames) {
    HunspellSpellChecker checker;
    struct Case {
        std::string_view name;
        std::optional<std::string> expected;
    };
    for (const auto& c : {Case{"en", "en_US"}, Case{"en-US", "en_US"}, Case{"de", "de_DE"}, Case{"fr", "fr"}, Case{"fr-FR", "fr_FR"},
                          Case{"es", "es_ES"}, Case{"es_MX", "es_MX"}, Case{"xx", std::nullopt},
                          Case{"../../etc/passwd", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(checker.resolveDictionary(c.name), c.expected) << c.name;
    }
    auto languages = checker.availableLanguages();
    EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end()));
    EXPECT_NE(std::find(languages.begin(), languages.end(), "en_US"), languages.end());
}

TEST(HunspellSpellCheckerTest, DocumentTagsAreUnique) {
    HunspellSpellChecker checker;
    auto first = checker.uniqueSpellDocumentTag();
    EXPECT_NE(first, checker.uniqueSpellDocumentTag());
}

TEST(HunspellSpellCheckerTest, DictionaryStemsDropAffixFlags) {
    HunspellSpellChecker checker;
    auto stems = checker.dictionaryStems("en");
    ASSERT_GT(stems.size(), 10000u);
    EXPECT_NE(std::find(stems.begin(), stems.end(), "hello"), stems.end());
    for (const auto& stem : stems) ASSERT_EQ(stem.find('/'), std::string::npos) << stem;
    EXPECT_TRUE(checker.dictionaryStems("xx").empty());
}

TEST(HunspellSpellCheckerTest, ConcurrentChecksAgree) {
    HunspellSpellChecker checker;
    auto tag = checker.uniqueSpellDocumentTag();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (checker.checkSpelling("a quick brwn fox", 0, std::nullopt, tag) != TextRange{8, 4}) ++wrong;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace dravel::platform
