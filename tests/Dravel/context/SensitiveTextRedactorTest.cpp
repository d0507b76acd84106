#include "Dravel/context/SensitiveTextRedactor.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace dravel {
namespace {

const SensitiveTextRedactor::Pattern& standardPattern(std::string_view name) {
    for (const auto& pattern : SensitiveTextRedactor::standardPatterns())
        if (pattern.name == name) return pattern;
    throw std::runtime_error("no pattern " + std::string(name));
}

struct PatternExample {
    std::string pattern;
    std::string input;
    std::string redacted;
};

// One example per pattern: each is caught by its own pattern alone, and the
// whole redactor gives the same answer.
const std::vector<PatternExample> kPatternExamples{
    {"privateKeyBlockPattern",
     "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAKCAQ==\n-----END RSA PRIVATE KEY-----\nthanks",
     "key:\n[redacted]\nthanks"},
    {"serviceTokenPattern", "use sk-abcdefghijklmnopqr now", "use [redacted] now"},
    {"cardNumberPattern", "card 4111 1111 1111 1111, exp", "card [redacted], exp"},
    {"opaqueStringPattern", "blob aGVsbG8gd29ybGQ9PQ0123abc+/= end", "blob [redacted] end"},
};

TEST(SensitiveTextRedactorTest, EveryPatternCompilesAndRedactsItsExample) {
    const SensitiveTextRedactor redactor;
    ASSERT_TRUE(redactor.isUsable()) << testing::PrintToString(redactor.compileErrors());
    std::set<std::string> covered;
    for (const auto& example : kPatternExamples) {
        const SensitiveTextRedactor alone({standardPattern(example.pattern)});
        ASSERT_TRUE(alone.isUsable()) << example.pattern;
        EXPECT_EQ(alone.redactSensitiveText(example.input)->text, example.redacted) << example.pattern;
        EXPECT_EQ(redactor.redactSensitiveText(example.input)->text, example.redacted) << example.pattern;
        covered.insert(example.pattern);
    }
    std::set<std::string> all;
    for (const auto& pattern : SensitiveTextRedactor::standardPatterns()) all.insert(pattern.name);
    EXPECT_EQ(covered, all);
}

TEST(SensitiveTextRedactorTest, WhatIsRedactedAndWhatStays) {
    const std::string letters30(30, 'q');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"nothing secret here, 42 apples", "nothing secret here, 42 apples"},
        // Service tokens of every form; none is long enough or mixed enough
        // for the opaque-string rule.
        {"a ghp_abcdefghijklmnopqrst b", "a [redacted] b"},
        {"a github_pat_abcdefghijklmnopqrst b", "a [redacted] b"},
        {"a xoxb-abcdefghij b", "a [redacted] b"},
        {"a AKIAABCDEFGHIJKLMNOP b", "a [redacted] b"},
        {"a xsk-abcdefghijklmnopqr b", "a xsk-abcdefghijklmnopqr b"},  // no word boundary before
        // A key block without an end marker runs to the end; a final line
        // break stays.
        {"x -----BEGIN PRIVATE KEY-----\nabc\ndef\n", "x [redacted]\n"},
        {"x -----BEGIN EC PRIVATE KEY-----\nabc\n-----END PRIVATE KEY----- y", "x [redacted] y"},
        // Card numbers.
        {"4111-1111-1111-1111", "[redacted]"},
        {"4111111111111111", "[redacted]"},
        {"id 123456789012 ok", "id 123456789012 ok"},
        {"id 12345678901234567890 ok", "id 12345678901234567890 ok"},
        // Opaque strings need a letter and a digit.
        {"see " + letters30, "see " + letters30},
        {"well-known-long-hyphenated-word-chain", "well-known-long-hyphenated-word-chain"},
        {"at /usr/local/share/project9/assets ok", "at [redacted] ok"},
    };
    const SensitiveTextRedactor redactor;
    for (const auto& [input, expected] : cases) {
        const auto result = redactor.redactSensitiveText(input);
        ASSERT_TRUE(result) << input;
        EXPECT_EQ(result->text, expected) << input;
    }
}

TEST(SensitiveTextRedactorTest, CaretFollowsTheEdits) {
    // "ab sk-abcdefghijklmnopqr cd": the token spans UTF-16 offsets 3 to 24.
    const std::string input = "ab sk-abcdefghijklmnopqr cd";
    struct Case {
        std::int64_t caret;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {0, 0},    // before the match
        {3, 3},    // at its start: stays before it
        {10, 13},  // inside: just after "[redacted]"
        {24, 13},  // at its end: just after the replacement
        {26, 15},  // after it: shifted by the change of length
    };
    const SensitiveTextRedactor redactor;
    for (const auto& c : cases) {
        const auto result = redactor.redactSensitiveText(input, c.caret);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "ab [redacted] cd");
        EXPECT_EQ(result->caretOffset, c.expected) << c.caret;
    }
    // Offsets count UTF-16 units: the emoji before the token is two.
    const auto emoji = redactor.redactSensitiveText("\U0001F600 4111 1111 1111 1111 x", 23);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->text, "\U0001F600 [redacted] x");
    EXPECT_EQ(emoji->caretOffset, 14);
    // Nothing to redact: text and caret unchanged.
    EXPECT_EQ(redactor.redactSensitiveText("plain", 4), (RedactedText{"plain", 4}));
}

TEST(SensitiveTextRedactorTest, HistoryTextIsRedactedCappedAndTrimmed) {
    const SensitiveTextRedactor redactor;
    // A secret across the caret is redacted whole; the typed length then
    // runs to the end of the "[redacted]".
    auto straddling = redactor.sanitizedHistoryText("  token sk-abcdefgh", "ijklmnopqr and more  \n");
    ASSERT_TRUE(straddling);
    EXPECT_EQ(straddling->text, "token [redacted] and more");
    EXPECT_EQ(straddling->typedLength, 16);

    auto capped = redactor.sanitizedHistoryText(std::string(11000, 'a'), std::string(3000, 'b'));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->text, std::string(10000, 'a') + std::string(2000, 'b'));
    EXPECT_EQ(capped->typedLength, 10000);

    auto onlySpaceAfter = redactor.sanitizedHistoryText("Dear team,  \n", " \n ");
    ASSERT_TRUE(onlySpaceAfter);
    EXPECT_EQ(onlySpaceAfter->text, "Dear team,");
    EXPECT_EQ(onlySpaceAfter->typedLength, 10);

    // Leading white space of the tail stays even when the head is empty.
    EXPECT_EQ(redactor.sanitizedHistoryText("", "  next"), (SanitizedHistoryText{"  next", 0}));
}

TEST(SensitiveTextRedactorTest, FailsClosedWhenAPatternDoesNotCompile) {
    auto patterns = SensitiveTextRedactor::standardPatterns();
    patterns.push_back({"brokenPattern", "(unclosed[", SensitiveTextRedactor::Replacement::always});
    const SensitiveTextRedactor redactor(patterns);
    EXPECT_FALSE(redactor.isUsable());
    ASSERT_EQ(redactor.compileErrors().size(), 1u);
    EXPECT_TRUE(redactor.compileErrors()[0].starts_with("brokenPattern: "));
    EXPECT_EQ(redactor.redactSensitiveText("nothing secret"), std::nullopt);
    EXPECT_EQ(redactor.sanitizedHistoryText("nothing", " secret"), std::nullopt);
}

TEST(SensitiveTextRedactorTest, FailsClosedWhenMatchingFails) {
    // A backtracking pattern that outgrows the matcher's stack on a long
    // text: the match fails part-way and nothing is answered.
    const SensitiveTextRedactor redactor({{"deepPattern", "(a|b)*c", SensitiveTextRedactor::Replacement::always}});
    ASSERT_TRUE(redactor.isUsable());
    EXPECT_EQ(redactor.redactSensitiveText("abac")->text, "[redacted]");
    std::string deep;
    for (int i = 0; i < 1000000; ++i) deep += "ab";
    EXPECT_EQ(redactor.redactSensitiveText(deep + "c"), std::nullopt);
}

}  // namespace
}  // namespace dravel
