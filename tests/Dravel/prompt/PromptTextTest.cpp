#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/ColorHex.h"
#include "Dravel/prompt/PromptPatterns.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace dravel {
namespace {

using namespace prompt_text;

std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

TEST(PromptPatternsTest, EveryFixedPatternCompiles) {
    for (const auto& fixed : prompt_patterns::all()) {
        auto compiled = platform::Regex::compile(fixed.pattern);
        EXPECT_TRUE(compiled.has_value()) << fixed.name << ": "
                                          << (compiled ? "" : compiled.error().description());
    }
    // The accessors compile the same patterns once.
    EXPECT_TRUE(prompt_patterns::terminalEscape().containsMatch("a\x1B[31mb"));
    EXPECT_TRUE(prompt_patterns::whitespaceRun().containsMatch("a  b"));
    EXPECT_TRUE(prompt_patterns::chatHeader().containsMatch("<|start_header_id|>x<|end_header_id|>"));
    EXPECT_TRUE(prompt_patterns::closedReasoningBlock().containsMatch("<think>\n</think>"));
    EXPECT_TRUE(prompt_patterns::unclosedReasoningBlock().containsMatch("<think>\nx"));
    EXPECT_TRUE(prompt_patterns::bracketTag().containsMatch("[INST] x"));
    EXPECT_TRUE(prompt_patterns::markupTag().containsMatch("<b class=x>"));
}

TEST(PromptTextTest, WhitespaceWordsKeepPositions) {
    EXPECT_TRUE(whitespaceWords(" \n\t \n").empty());
    EXPECT_EQ(strings(whitespaceWords("a  b")), (std::vector<std::string>{"a", "b"}));
    const std::string text = "one two\nthree ";
    const auto words = whitespaceWords(text);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1].data() - text.data(), 4);
    EXPECT_EQ(strings(whitespaceWords("a b  c d", 2)), (std::vector<std::string>{"a", "b", " c d"}));
    EXPECT_EQ(strings(whitespaceWords("\u00E9t\u00E9 caf\u0065\u0301")), (std::vector<std::string>{"\u00E9t\u00E9", "caf\u0065\u0301"}));
}

// The words by the plain computation: the text cut into characters, runs of
// those that are not white space gathered.
std::vector<std::string> wordsCharacterByCharacter(std::string_view s, std::optional<std::size_t> maxSplits) {
    std::vector<std::string> words;
    if (s.empty()) return words;
    if (maxSplits && *maxSplits == 0) return {std::string(s)};
    std::size_t start = 0;
    std::size_t at = 0;
    for (std::string_view ch : platform::text::graphemes(s)) {
        const std::size_t after = at + ch.size();
        if (isWhitespaceCharacter(ch)) {
            const bool appended = at > start;
            if (appended) words.emplace_back(s.substr(start, at - start));
            start = after;
            if (appended && maxSplits && words.size() == *maxSplits) break;
        }
        at = after;
    }
    if (start < s.size()) words.emplace_back(s.substr(start));
    return words;
}

TEST(PromptTextTest, WhitespaceWordsMatchTheCharacterByCharacterSplit) {
    std::string prose;
    while (prose.size() < 6000) prose += "The quick brown fox jumps over the lazy dog. ";
    const std::string texts[] = {
        "",
        "   ",
        "one",
        " lead  and trail ",
        "tabs\tand\r\nbreaks\vand\fmore\n",
        "a \u0301mark after a space, e\u0301te\u0301",
        "nbsp\u00A0and\u2028separator\u3000ideographic\u0085next",
        "\U0001F468\u200D\U0001F469 family \U0001F1E9\U0001F1EA",
        "\xFF" "bad \x80 bytes",
        prose,
        prose + "\u0301",
    };
    for (const std::string& s : texts) {
        for (const std::optional<std::size_t> maxSplits : {std::optional<std::size_t>{}, std::optional<std::size_t>{0},
                                                           std::optional<std::size_t>{1}, std::optional<std::size_t>{3}}) {
            EXPECT_EQ(strings(whitespaceWords(s, maxSplits)), wordsCharacterByCharacter(s, maxSplits))
                << s.substr(0, 30) << " / " << (maxSplits ? static_cast<long>(*maxSplits) : -1L);
        }
    }
}

TEST(PromptTextTest, LetterWordsSplitAtCurlyApostrophe) {
    EXPECT_EQ(strings(letterWords("don't stop")), (std::vector<std::string>{"don't", "stop"}));
    EXPECT_EQ(strings(letterWords("don\u2019t")), (std::vector<std::string>{"don", "t"}));
    EXPECT_EQ(strings(letterWords("a1, b2!")), (std::vector<std::string>{"a1", "b2"}));
}

TEST(PromptTextTest, CharacterOperationsCountGraphemes) {
    const std::string flag = "a\U0001F1E9\U0001F1EA";  // a + one flag
    EXPECT_EQ(*firstCharacter("e\u0301x"), "e\u0301");
    EXPECT_EQ(*lastCharacter("x\r\n"), "\r\n");
    EXPECT_EQ(*lastCharacter(flag), "\U0001F1E9\U0001F1EA");
    EXPECT_FALSE(firstCharacter("").has_value());
    EXPECT_FALSE(lastCharacter("").has_value());
    std::string s = flag;
    removeLastScalar(s);
    EXPECT_EQ(s, "a\U0001F1E9");
    s = flag;
    removeLastCharacter(s);
    EXPECT_EQ(s, "a");
    s = "abc";
    removeFirstCharacters(s, 2);
    EXPECT_EQ(s, "c");
    s = flag;
    removeFirstCharacters(s, 5);
    EXPECT_EQ(s, "");
    EXPECT_EQ(leadingScalarRun(" \t\nx ", platform::text::isWhiteSpaceScalar), " \t\n");
    EXPECT_EQ(leadingScalarRun("x ", platform::text::isWhiteSpaceScalar), "");
}

TEST(ColorHexTest, ConvertsBothWays) {
    EXPECT_EQ(hexString({1, 0, 0, 1}), "FF0000");
    EXPECT_EQ(hexString({0.5, 0.5, 0.5, 1}), "808080");
    EXPECT_FALSE(hexString({std::nan(""), 0, 0, 1}).has_value());
    EXPECT_FALSE(hexString({1.5, 0, 0, 1}).has_value());
    const auto parsed = colorFromHexString(std::string("ff8800\n"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (SRGBColor{1.0, 0x88 / 255.0, 0.0, 1.0}));
    for (const char* bad : {"#FF8800", "FF880", "FF88000", "GG0000", ""})
        EXPECT_FALSE(colorFromHexString(std::string(bad)).has_value()) << bad;
    EXPECT_FALSE(colorFromHexString(std::nullopt).has_value());
}

}  // namespace
}  // namespace dravel
