#include "Platform/foundation/Regex.h"

#include <gtest/gtest.h>

#include <thread>

namespace dravel::platform {
namespace {

Regex compiled(std::string_view pattern, RegexOptions options = {}) {
    auto r = Regex::compile(pattern, options);
    EXPECT_TRUE(r.has_value()) << pattern;
    return *r;
}

TEST(RegexTest, BadPatternsGiveAnErrorWithItsPlace) {
    for (const char* pattern : {"(abc", "[a-", "a{2,1}", "*x", "\\"}) {
        auto r = Regex::compile(pattern);
        ASSERT_FALSE(r.has_value()) << pattern;
        EXPECT_EQ(r.error().kind, RegexError::Kind::invalidPattern);
        EXPECT_NE(r.error().description().find("invalid"), std::string::npos);
    }
    EXPECT_EQ(Regex::compile("ab(c").error().offset, 4);
}

TEST(RegexTest, FindsMatchesAsByteRangesWithGroups) {
    const Regex r = compiled("(\\p{L}+)(\\d)?");
    const std::string subject = "\U0001F600 caf\u00E9 x1";
    const auto all = r.allMatches(subject);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].text(subject), "caf\u00E9");
    EXPECT_EQ(all[0].range, (text::ByteRange{5, 10}));
    EXPECT_FALSE(all[0].group(2).has_value());
    EXPECT_EQ(all[1].groupText(subject, 1), "x");
    EXPECT_EQ(all[1].groupText(subject, 2), "1");
    EXPECT_FALSE(all[1].group(3).has_value());
    EXPECT_EQ(r.numberOfMatches(subject), 2u);
    EXPECT_EQ(r.groupCount(), 2u);

    const auto later = r.firstMatch(subject, 10);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->text(subject), "x1");
    EXPECT_FALSE(r.firstMatch(subject, 99));
    EXPECT_FALSE(r.firstMatch("123"));
}

TEST(RegexTest, AllMatchesOrErrorTellsAnIncompleteSearch) {
    const Regex r = compiled("(a|b)*c");
    const auto found = r.allMatchesOrError("abc xbc c");
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0].range, (text::ByteRange{0, 3}));
    // Each repetition of the group keeps a backtracking frame; a long enough
    // run outgrows the matcher's stack and the search stops with an error.
    std::string deep;
    for (int i = 0; i < 1000000; ++i) deep += "ab";
    const auto failed = r.allMatchesOrError(deep + "c");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, RegexError::Kind::matchFailed);
}

TEST(RegexTest, OptionsChangeWhatMatches) {
    EXPECT_FALSE(compiled("^b$").containsMatch("a\nb\nc"));
    EXPECT_TRUE(compiled("^b$", {.multiline = true}).containsMatch("a\nb\nc"));
    EXPECT_FALSE(compiled("a.b").containsMatch("a\nb"));
    EXPECT_TRUE(compiled("a.b", {.dotAll = true}).containsMatch("a\nb"));
    EXPECT_FALSE(compiled("hello").containsMatch("HeLLo"));
    EXPECT_TRUE(compiled("hello", {.caseInsensitive = true}).containsMatch("HeLLo"));
}

TEST(RegexTest, MatchesWholeSubjectOnly) {
    const Regex r = compiled("[a-z]+");
    EXPECT_TRUE(r.matches("abc"));
    EXPECT_FALSE(r.matches("abc1"));
    EXPECT_FALSE(r.matches(""));
}

TEST(RegexTest, ReplacesWithTemplatesLiteralsAndCallbacks) {
    const Regex r = compiled("(?<word>\\w+)@(\\w+)");
    EXPECT_EQ(r.replaceAll("mail a@b and c@d.", "$2 at ${word}").value(), "mail b at a and d at c.");
    EXPECT_EQ(r.replaceAll("x@y", "\\$1 costs \\\\").value(), "$1 costs \\");
    EXPECT_EQ(r.replaceAll("x@y", "$12").value(), "x2");  // "$1" then "2": there is no group 12
    for (const char* bad : {"$3", "${nope}", "$", "trailing\\"}) {
        auto result = r.replaceAll("x@y", bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().kind, RegexError::Kind::invalidReplacement);
    }
    EXPECT_EQ(r.replaceAll("no match", "$9").value(), "no match");
    EXPECT_EQ(r.replaceAllLiteral("x@y", "$1"), "$1");
    EXPECT_EQ(r.replaceAll("a@b c@d", [](const RegexMatch& m) { return std::to_string(m.range.begin); }), "0 4");
    // Unmatched text comes back byte for byte, even ill-formed.
    EXPECT_EQ(compiled("z").replaceAll("\xFFz\xFF", "y").value(), "\xFFy\xFF");
}

TEST(RegexTest, Splits) {
    const Regex r = compiled("\\s*,\\s*");
    EXPECT_EQ(r.split("a , b,c"), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_EQ(r.split("a,,b,"), (std::vector<std::string_view>{"a", "", "b", ""}));
    EXPECT_EQ(r.split("abc"), (std::vector<std::string_view>{"abc"}));
    EXPECT_TRUE(r.split("").empty());
}

TEST(RegexTest, EscapesLiterals) {
    const std::string literal = "a.b*(c)[d]$^\\ 1+?{2}|";
    EXPECT_TRUE(compiled(Regex::escapedPattern(literal)).matches(literal));
    EXPECT_EQ(compiled("x").replaceAll("x", Regex::escapedTemplate("$1\\")).value(), "$1\\");
}

TEST(RegexTest, OneCompiledPatternServesManyThreads) {
    const Regex r = compiled("(\\d+)-(\\d+)");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string subject = "id " + std::to_string(t) + "-" + std::to_string(i);
                const auto m = r.firstMatch(subject);
                if (!m || m->groupText(subject, 2) != std::to_string(i)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace dravel::platform
