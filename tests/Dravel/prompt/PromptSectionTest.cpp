#include "Dravel/prompt/PromptSection.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Truncation = PromptSection::Truncation;

PromptSection make(std::string name, std::string content, std::int64_t priority, std::int64_t minChars = 0,
                   std::int64_t maxChars = 10000, Truncation truncation = Truncation::preserveStart,
                   bool preservesWhitespace = false) {
    return {std::move(name), std::move(content), priority, minChars, maxChars, truncation, preservesWhitespace};
}

std::int64_t oneTokenPerFourChars(std::string_view s) { return static_cast<std::int64_t>(s.size() / 4); }

std::vector<std::string> names(const std::vector<PromptSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) out.push_back(s.name);
    return out;
}

TEST(PromptSectionTest, TokenEstimateCountsWords) {
    struct Case { const char* text; std::int64_t tokens; };
    for (const Case& c : {Case{"Hello, world!", 2}, Case{"internationalization", 5}, Case{"a b c", 3},
                          Case{"", 0}, Case{" ,.;! ", 0}, Case{"ab", 1}, Case{"abcdef", 2}, Case{"abcdefghij", 3},
                          Case{"$5+5=10", 2}})
        EXPECT_EQ(estimatedTokenCount(c.text), c.tokens) << c.text;
}

// The estimate by the plain computation: the text cut into characters, each
// judged by the character classes.
std::int64_t tokensCharacterByCharacter(std::string_view s) {
    std::int64_t total = 0;
    std::int64_t wordLength = 0;
    for (std::string_view ch : platform::text::graphemes(s)) {
        if (isWhitespaceCharacter(ch) || prompt_text::isPunctuation(ch)) {
            if (wordLength > 0) total += std::max<std::int64_t>(1, (wordLength + 2) / 4);
            wordLength = 0;
        } else {
            ++wordLength;
        }
    }
    if (wordLength > 0) total += std::max<std::int64_t>(1, (wordLength + 2) / 4);
    return total;
}

TEST(PromptSectionTest, TokenEstimateMatchesTheCharacterByCharacterCount) {
    std::string prose;
    while (prose.size() < 6000) prose += "The quick brown fox, it's said, jumps over the lazy dog! ";
    const std::string texts[] = {
        "",
        "internationalization",
        "a,b.c;d-e_f(g)h[i]j{k}l'm\"n",
        "tabs\tand\r\nbreaks\vand\fmore",
        "cafe\u0301 e\u0301te\u0301 \u00E9t\u00E9",
        ",\u0301 .\u0308x -\u0301y",  // marks on punctuation join it
        "\u2014dash\u2014 \u201Cquoted\u201D \u00ABguillemets\u00BB \u00BFque?",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 family \U0001F1E9\U0001F1EA flag",
        "nbsp\u00A0and\u2028separator\u3000ideographic \u65E5\u672C\u8A9E",
        "\u0600a prepended, \u0915\u094D\u0937 conjunct",
        "\xFF" "bad\x80" "bytes\xE2\x82",
        prose,
        prose + "e\u0301",
    };
    for (const std::string& s : texts)
        EXPECT_EQ(estimatedTokenCount(s), tokensCharacterByCharacter(s)) << s.substr(0, 40);
}

TEST(PromptSectionTest, NothingSurvivesWithoutBudget) {
    const std::vector<PromptSection> sections{make("a", "some text", 10)};
    EXPECT_TRUE(PromptSection::budgeted(sections, 0, estimatedTokenCount).empty());
    EXPECT_TRUE(PromptSection::budgeted(sections, -5, estimatedTokenCount).empty());
}

TEST(PromptSectionTest, CutsToWhatTheRemainingTokensBuy) {
    // 100 characters rated 25 tokens, 10 tokens left: 40 characters.
    const std::string content(100, 'x');
    auto kept = PromptSection::budgeted({make("a", content, 1)}, 10, oneTokenPerFourChars);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].content.size(), 40u);

    std::string ordered;
    for (int i = 0; i < 100; ++i) ordered.push_back(static_cast<char>('a' + i % 26));
    kept = PromptSection::budgeted({make("end", ordered, 1, 0, 10000, Truncation::preserveEnd)}, 10,
                                   oneTokenPerFourChars);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].content, ordered.substr(60));
}

TEST(PromptSectionTest, WholeOrNothingSectionsAndEmptyContent) {
    const std::string block(40, 'y');
    auto kept = PromptSection::budgeted({make("block", block, 1, 40, 40)}, 5, oneTokenPerFourChars);
    EXPECT_TRUE(kept.empty());
    kept = PromptSection::budgeted({make("block", block, 1, 40, 40)}, 10, oneTokenPerFourChars);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].content, block);
    EXPECT_TRUE(PromptSection::budgeted({make("empty", "", 1)}, 100, estimatedTokenCount).empty());
    EXPECT_TRUE(PromptSection::budgeted({make("blank", "   \n ", 1)}, 100, estimatedTokenCount).empty());
}

TEST(PromptSectionTest, WhitespaceIsKeptOnlyWhenAsked) {
    auto kept = PromptSection::budgeted({make("a", "word \n", 1, 0, 100, Truncation::preserveStart, true),
                                         make("b", "word \n", 1, 0, 100, Truncation::preserveStart, false)},
                                        100, estimatedTokenCount);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].content, "word \n");
    EXPECT_EQ(kept[1].content, "word");
}

TEST(PromptSectionTest, ServesByPriorityAndReturnsInputOrder) {
    // Priority order: high (uses the whole budget), then low ones are dropped.
    const std::vector<PromptSection> sections{make("low", "aaaa bbbb", 1), make("high", "cccc dddd eeee", 9),
                                              make("mid", "ffff", 5)};
    auto kept = PromptSection::budgeted(sections, 3, estimatedTokenCount);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"high"}));
    kept = PromptSection::budgeted(sections, 100, estimatedTokenCount);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"low", "high", "mid"}));
    // Equal priority: the earlier section is served first.
    kept = PromptSection::budgeted({make("first", "aaaa", 1, 1, 4), make("second", "bbbb", 1, 1, 4)}, 1,
                                   estimatedTokenCount);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"first"}));
    // A dropped section leaves the budget for the next one.
    kept = PromptSection::budgeted({make("tooBig", std::string(400, 'z'), 9, 400, 400), make("small", "ok", 1)}, 5,
                                   oneTokenPerFourChars);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"small"}));
}

}  // namespace
}  // namespace dravel
