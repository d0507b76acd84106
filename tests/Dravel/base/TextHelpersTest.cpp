#include "Dravel/base/TextHelpers.h"

#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dravel {
namespace {

TEST(TextHelpersTest, CharacterClassesJudgeTheFirstScalar) {
    struct Case {
        std::string character;
        bool letter, letterCategory, number, letterOrNumber, alphanumeric, whitespace, lineBreak;
    };
    const Case cases[] = {
        //                      letter letCat number l|n    alnum  white  break
        {"",                    false, false, false, false, false, false, false},
        {"a",                   true,  true,  false, true,  true,  false, false},
        {"e\u0301",             true,  true,  false, true,  true,  false, false},  // judged by the "e"
        {"\u0301",              false, false, false, false, true,  false, false},  // a lone mark
        {"\u0345",              true,  false, false, true,  true,  false, false},  // alphabetic mark
        {"\u2161",              true,  false, true,  true,  true,  false, false},  // roman numeral two
        {"7",                   false, false, true,  true,  true,  false, false},
        {"\u00BD",              false, false, true,  true,  true,  false, false},
        {"\u4E00",              true,  true,  true,  true,  true,  false, false},
        {"_",                   false, false, false, false, false, false, false},
        {"'",                   false, false, false, false, false, false, false},
        {" ",                   false, false, false, false, false, true,  false},
        {"\u00A0",              false, false, false, false, false, true,  false},
        {"\t",                  false, false, false, false, false, true,  false},
        {"\n",                  false, false, false, false, false, true,  true},
        {"\r\n",                false, false, false, false, false, true,  true},
        {"\u2029",              false, false, false, false, false, true,  true},
        {"\u200B",              false, false, false, false, false, false, false},
        {"\U0001F1E9\U0001F1EA", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(isLetterCharacter(c.character), c.letter);
        EXPECT_EQ(isLetterCategoryCharacter(c.character), c.letterCategory);
        EXPECT_EQ(isNumberCharacter(c.character), c.number);
        EXPECT_EQ(isLetterOrNumberCharacter(c.character), c.letterOrNumber);
        EXPECT_EQ(isAlphanumericCharacter(c.character), c.alphanumeric);
        EXPECT_EQ(isWhitespaceCharacter(c.character), c.whitespace);
        EXPECT_EQ(isLineBreakCharacter(c.character), c.lineBreak);
    }
}

TEST(TextHelpersTest, LastLineStartsAfterTheLastBreak) {
    struct Case {
        std::string text, last;
    };
    const Case cases[] = {
        {"one\ntwo", "two"},
        {"one\n", ""},
        {"single", "single"},
        {"a\r\nb", "b"},
        {"a\rb", "b"},
        {"a\u2028b c", "b c"},
        {"x\u0085y\u2029z", "z"},
        {"\u00A0no break\u00A0", "\u00A0no break\u00A0"},
        {"caf\u00E9\ne\u0301t\u00E9", "e\u0301t\u00E9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string_view last = lastLine(c.text);
        EXPECT_EQ(last, c.last) << c.text;
        // A view of the end of the text itself.
        EXPECT_EQ(last.data() + last.size(), c.text.data() + c.text.size()) << c.text;
    }
}

// The scan for the last line break against decoding every scalar from the
// end, for every end offset (inside multi-byte scalars too).
TEST(TextHelpersTest, LastLineBreakMatchesAScalarByScalarScan) {
    auto scalarByScalar = [](std::string_view s, std::size_t end) {
        std::size_t offset = std::min(end, s.size());
        while (offset > 0) {
            std::size_t before = offset;
            if (platform::text::isLineBreakScalar(platform::text::decodePrevious(s, before))) return before;
            offset = before;
        }
        return std::string_view::npos;
    };
    std::string long_;
    while (long_.size() < 5000) long_ += "The quick brown fox jumps over the lazy dog. ";
    const std::string texts[] = {
        "",
        "no break at all",
        "one\ntwo\r\nthree\rfour\vfive\fsix",
        "x\u0085y\u2028z\u2029w",
        "caf\u00E9\ne\u0301t\u00E9 \U0001F468\u200D\U0001F469",
        "stray \x85 byte, truncated \xE2\x80 separator, encoded \xE2\x80\xA8 one",
        "\xC2\x85\xC2",
        long_,
        long_ + "\u2028" + long_,
        "\r\n" + long_,
    };
    for (const std::string& s : texts) {
        for (std::size_t end = 0; end <= s.size() + 1; ++end)
            ASSERT_EQ(lastLineBreakBefore(s, end), scalarByScalar(s, end)) << s.substr(0, 30) << " / " << end;
    }
}

}  // namespace
}  // namespace dravel
