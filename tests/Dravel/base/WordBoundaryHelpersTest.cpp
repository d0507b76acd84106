#include "Dravel/base/WordBoundaryHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

struct CaretCase {
    const char* preceding;
    const char* trailing;
    bool inside;
};

TEST(WordBoundaryHelpersTest, CaretInsideWord) {
    const CaretCase cases[] = {
        {"foo", "bar", true},
        {"foo", " bar", false},
        {"mail", "@example", true},
        {"don", "\u2019t", true},
        {"example", ".com", true},
        {"word", "-", false},
        {"word", "- x", false},
        {"word ", "bar", false},
        {"", "bar", false},
        {"foo", "", false},
        {"item2", "3", true},
        {"foo!", "bar", false},
        {"caf\u00e9", "s", true},
        {"e\u0301", "x", true},  // a combined character before the caret
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preceding) + "|" + c.trailing);
        EXPECT_EQ(isCaretInsideWord(c.preceding, c.trailing), c.inside);
    }
}

TEST(WordBoundaryHelpersTest, TrailingWordFragment) {
    struct Case {
        const char* text;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"Hello (wor", "wor"},
        {"say \u201Cdon\u2019t", "don\u2019t"},
        {"a well-know", "well-know"},
        {"rock'n'", "rock'n'"},
        {"abc1", std::nullopt},
        {"text ", std::nullopt},
        {"line\n", std::nullopt},
        {"first\nsecond", "second"},
        {"\u6F22\u5B57", std::nullopt},
        {"\u201C", std::nullopt},
        {"", std::nullopt},
        {"-abc", std::nullopt},
        {"end.", std::nullopt},
        {"\u00ABbonjour", "bonjour"},
        {"single", "single"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trailingWordFragment(c.text), c.fragment);
    }
}

TEST(WordBoundaryHelpersTest, TrailingCompletedWord) {
    struct Case {
        const char* text;
        std::optional<CompletedWord> result;
    };
    const Case cases[] = {
        {"hello ", CompletedWord{"hello", " "}},
        {"hello, ", CompletedWord{"hello", ", "}},
        {"hello!", CompletedWord{"hello", "!"}},
        {"well hello?", CompletedWord{"hello", "?"}},
        {"hello", std::nullopt},
        {"hello  ", std::nullopt},
        {"hello ,", std::nullopt},
        {"abc1 ", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trailingCompletedWord(c.text), c.result);
    }
}

TEST(WordBoundaryHelpersTest, CompletedWordNeedsTheSpellCheckerToAgree) {
    struct RejectingChecker final : TrailingWordReading {
        std::optional<std::string> trailingWord(std::string_view) const override { return std::nullopt; }
    };
    struct OtherWordChecker final : TrailingWordReading {
        std::optional<std::string> trailingWord(std::string_view) const override { return "other"; }
    };
    EXPECT_EQ(trailingCompletedWord("hello ", RejectingChecker{}), std::nullopt);
    EXPECT_EQ(trailingCompletedWord("hello ", OtherWordChecker{}), std::nullopt);
}

TEST(WordBoundaryHelpersTest, UnspacedScripts) {
    EXPECT_TRUE(containsUnspacedScript("abc \u3053\u3093"));
    EXPECT_TRUE(containsUnspacedScript("\u0E2A"));
    EXPECT_TRUE(containsUnspacedScript("\uD55C"));
    EXPECT_TRUE(containsUnspacedScript("\U00020000"));
    EXPECT_FALSE(containsUnspacedScript("hello \u00FC\u00DF"));
    EXPECT_FALSE(containsUnspacedScript(""));
}

TEST(WordBoundaryHelpersTest, CleanVisibleText) {
    struct Case {
        std::string text;
        bool clean;
    };
    const Case cases[] = {
        {"\n", false},
        {"a\tb", false},
        {"a\u200Db", true},
        {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", true},
        {"a\U000E0067", false},
        {"", false},
        {"   ", false},
        {"hello\nworld", true},
        {"a\u00ADb", false},
        {"a\uFFFDb", false},
        {"a\u2028b", false},
        {"\U0001F3F4", true},
        {"\U0001F3F4\U000E0067\U000E0062", false},                     // run reaches the end
        {"\U0001F3F4\U000E0067\U000E0062\U000E007F", false},           // too short
        {"\U0001F3F4\U000E0067\U000E0062\U000E0073x", false},          // no cancel tag
        {"\uFE0F\u200C", false},
        {std::string("a\0b", 3), false},
        {"x\x7F", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isCleanVisibleText(c.text), c.clean);
    }
}

TEST(WordBoundaryHelpersTest, PasteDecision) {
    std::string line79(79, 'x');
    std::string line80(80, 'x');
    EXPECT_FALSE(isMultilineOrLong(line79, true));
    EXPECT_TRUE(isMultilineOrLong(line80, true));
    EXPECT_FALSE(isMultilineOrLong(line80, false));
    EXPECT_FALSE(isMultilineOrLong("a\nb", false));
    EXPECT_TRUE(isMultilineOrLong("a\r\nb", true));
    EXPECT_TRUE(isMultilineOrLong("a\u2029b", true));
    EXPECT_FALSE(isMultilineOrLong("short", true));
    // 79 characters of two scalars each are still 79 characters.
    std::string accented;
    for (int i = 0; i < 79; ++i) accented += "e\u0301";
    EXPECT_FALSE(isMultilineOrLong(accented, true));
}

}  // namespace
}  // namespace dravel
