#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Dravel/prompt/PromptEchoCut.h"
#include "Dravel/prompt/SignOffDetector.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

TEST(PromptContextSanitizerTest, SanitizeCleansOutsideText) {
    struct Case { std::string input; std::optional<std::int64_t> limit; std::string expected; };
    const std::vector<Case> cases{
        {"\x1B[1;31mERROR\x1B[0m", std::nullopt, "ERROR"},
        {"it's done (mostly)", std::nullopt, "it s done mostly"},
        {"mail me@example.com.", std::nullopt, "mail me@example.com."},
        {"first\n\n\n\nsecond", std::nullopt, "first\nsecond"},
        {"one\r\ntwo", std::nullopt, "one\ntwo"},
        {"  tabs\tand   spaces  ", std::nullopt, "tabs and spaces"},
        {"emoji \U0001F600 gone", std::nullopt, "emoji gone"},
        {"abcdefghij klmnop", 10, "abcdefghij"},
        {"abcd      efgh", 6, "abcd e"},
        {"\xFF\xFE bad bytes", std::nullopt, "bad bytes"},
        {"caf\u00E9 na\u0308ive", std::nullopt, "caf\u00E9 na\u0308ive"},
    };
    for (const Case& c : cases) EXPECT_EQ(PromptContextSanitizer::sanitize(c.input, c.limit), c.expected) << c.input;
}

TEST(PromptContextSanitizerTest, ScreenTextKeepsPlausibleLines) {
    struct Case { std::string input; std::string expected; };
    const std::vector<Case> cases{
        {"meeting xqzt bcdfg zzzz", ""},                  // one real word among three bad tokens
        {"it is on", ""},                                 // no strong signal
        {"fix the CPU bug", "fix the CPU bug"},
        {"Cpu meeting", "Cpu meeting"},                   // Cpu judged as a word with a vowel
        {"$12.99 $3 $4 Monday", ""},                      // prices never kept, fewer than half kept
        {"12 Monday", "Monday"},
        {"aaaa abab abcd", ""},                          // two dominated tokens: fewer than half kept
        {"mONDAY report", "report"},                    // irregular capitals dropped
        {"xyz plan", "xyz plan"},
        {"bcd plan", "plan"},
        {"x2 mp3 github2 review", "github2 review"},
        {"write to anna@example.com today", "write to anna@example.com today"},
        {"see docs.example.org now", "see docs.example.org now"},
        {"\u00FCber alles", "\u00FCber alles"},
        {"real line\nxq zz\nanother line", "real line\nanother line"},
        {"good", ""},  // dominated: two of four letters are the same
    };
    for (const Case& c : cases) EXPECT_EQ(PromptContextSanitizer::sanitizeScreenText(c.input), c.expected) << c.input;
}

TEST(PromptContextSanitizerTest, WordsCollapseAndAlphanumerics) {
    EXPECT_EQ(PromptContextSanitizer::words("The cat, THE dog's bowl", 3),
              (std::unordered_set<std::string>{"the", "cat", "dog", "bowl"}));
    EXPECT_EQ(PromptContextSanitizer::collapsingWhitespace("  a \t\n b  "), "a b");
    EXPECT_EQ(PromptContextSanitizer::alphanumericsOnly("It's 5 o'clock! \u00E9"), "Its5oclock\u00E9");
}

TEST(SignOffDetectorTest, RecognisesClosingPhrases) {
    struct Case { std::string text; bool expected; };
    const std::vector<Case> cases{
        {"Thanks for the update.\nBest regards,", true},
        {"Long text here.\n\nKind  Regards!!", true},
        {"See you.\n\u2014 Cheers", true},
        {"Let me know.\nThanks :)", true},
        {"Thanks for your help.", false},
        {"Great meeting today. Cheers", true},
        {"Great meeting today. Cheers, Anna", false},
        {"Hi all.\nBest regards,\n\n   \n", true},
        {"Hi.\n\u201CCheers\u201D", false},
        {"I bought it for my mother. Love", true},
        {"", false},
        {"   \n\t", false},
        {"Sincerely yours,\r\n", true},
    };
    for (const Case& c : cases) EXPECT_EQ(endsWithSignOff(c.text), c.expected) << c.text;
}

TEST(PromptEchoCutTest, CutsAtEchoedScaffolding) {
    struct Case { std::string text; std::string expected; };
    const std::vector<Case> cases{
        {"and then we left\nNotes the writer keeps in mind: x", "and then we left"},
        {"the rest On the clipboard: secret", "the rest"},
        {"On the clipboard: secret", ""},
        {"Written by Anna.\nmore", ""},
        {"first line   \n   Writing style: terse", "first line"},
        {"written by me, and Written by you", "written by me, and Written by you"},
        {"no echo here  \n", "no echo here  \n"},
        {"Format: chat alone", "Format: chat alone"},
        {"ok\nFormat: web text; App: Safari.", "ok"},
        {"line one\nline two\nWritten by Bob", "line one\nline two"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimmingEchoedPromptLines(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace dravel
