#include "Dravel/writing/CurrentWordSpellChecker.h"
#include "Dravel/writing/LetterCase.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/linux/HunspellSpellChecker.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

TEST(DroppingTrailingPartialWordTest, Table) {
    struct Case {
        std::string_view text;
        std::size_t keep;
        std::string_view expected;
    };
    for (const auto& c : {Case{"hello wor", 0, "hello "}, Case{"hello wor", 8, "hello wo"}, Case{"hello ", 0, "hello "},
                          Case{"hello.", 0, "hello."}, Case{"say 'hi'", 0, "say 'hi'"}, Case{"it's", 0, ""},
                          Case{"hello wor", 9, "hello wor"}, Case{"hello wor", 50, "hello wor"},
                          Case{"say \u2018hi\u2019", 0, "say \u2018hi\u2019"}, Case{"a\nnew_li", 0, "a\n"},
                          Case{"café naïv", 0, "café "}, Case{"", 0, ""}}) {
        EXPECT_EQ(droppingTrailingPartialWord(c.text, c.keep), c.expected) << c.text << " " << c.keep;
    }
}

TEST(MatchingLetterCaseTest, Table) {
    struct Case {
        std::string_view typed, correction;
        std::optional<std::string> locale;
        std::string_view expected;
    };
    for (const auto& c : {Case{"TEH", "the", {}, "THE"}, Case{"Teh", "the", {}, "The"}, Case{"teh", "the", {}, "the"},
                          Case{"I", "it", {}, "It"}, Case{"123", "the", {}, "the"}, Case{"teh", "", {}, ""},
                          Case{"Ist", "istanbul", std::string("tr"), "İstanbul"}, Case{"tEH", "The", {}, "The"}}) {
        EXPECT_EQ(matchingLetterCase(c.typed, c.correction, c.locale), c.expected) << c.typed;
    }
}

TEST(CurrentWordSpellCheckerTest, CheckableWords) {
    for (auto word : {"a", "r2d2", "me@home", "file.txt", "a_b", "NASA", "x/y"})
        EXPECT_FALSE(CurrentWordSpellChecker::isCheckableWord(word)) << word;
    for (auto word : {"Nasa", "ok!", "--", "teh"}) EXPECT_TRUE(CurrentWordSpellChecker::isCheckableWord(word)) << word;
}

TEST(CurrentWordSpellCheckerTest, WithTheSystemSpellChecker) {
    platform::HunspellSpellChecker system;
    CurrentWordSpellChecker checker(system, system.uniqueSpellDocumentTag());
    EXPECT_EQ(checker.trailingWord("I went ther"), "ther");
    EXPECT_EQ(checker.trailingWord("I went ther "), std::nullopt);
    EXPECT_EQ(checker.trailingWord("see NASA"), std::nullopt);
    EXPECT_EQ(checker.trailingWord("so teh,"), "teh,");
    EXPECT_TRUE(checker.isMisspelled("ther"));
    EXPECT_FALSE(checker.isMisspelled("ther,"));
    EXPECT_FALSE(checker.isMisspelled("there"));
    EXPECT_FALSE(checker.isMisspelled(""));
    EXPECT_EQ(checker.correction("teh"), "the");
    auto capitalised = checker.correction("Teh");
    ASSERT_TRUE(capitalised);
    EXPECT_EQ(capitalised->front(), 'T');
    auto guesses = checker.guesses("recieve");
    ASSERT_FALSE(guesses.empty());
    auto fixed = checker.correction("recieve");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->find(' '), std::string::npos);
    EXPECT_NE(*fixed, "recieve");
}

TEST(CurrentWordSpellCheckerTest, SkipsCaseOnlyAndMultiWordGuesses) {
    class Scripted final : public platform::SpellChecker {
    public:
        std::int64_t uniqueSpellDocumentTag() override { return 1; }
        std::optional<platform::TextRange> checkSpelling(std::string_view, std::size_t,
                                                         const std::optional<std::string>&, std::int64_t) override {
            return std::nullopt;
        }
        std::vector<std::string> guesses(std::string_view, platform::TextRange, const std::optional<std::string>&,
                                         std::int64_t) override {
            return {"  ", "Helo", "he lo", " hello\n"};
        }
        std::vector<std::string> availableLanguages() const override { return {}; }
        std::vector<std::string> dictionaryStems(std::string_view) const override { return {}; }
    } scripted;
    CurrentWordSpellChecker checker(scripted, 1);
    EXPECT_EQ(checker.correction("helo"), "hello");
}

}  // namespace
}  // namespace dravel
