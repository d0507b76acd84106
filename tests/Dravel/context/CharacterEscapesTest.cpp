#include "Dravel/context/CharacterEscapes.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

struct EscapeCase {
    std::string text;
    std::u32string decoded;  // empty: not decoded
    std::size_t end;         // where reading stopped
    std::vector<std::size_t> starts = {};  // of each decoded character, when it matters
};

TEST(CharacterEscapesTest, ReadsWhatEachEscapeStandsFor) {
    const std::vector<EscapeCase> cases{
        {"&#52;x", U"4", 5},
        {"&#x34;", U"4", 6},
        {"&#X2022;", U"\u2022", 8},
        {"&#52x", U"4", 4},  // numeric references may go without their semicolon
        {"&nbsp;", U"\u00A0", 6},
        {"&nbsp1", U"\u00A0", 5},        // an old name, read without its semicolon
        {"&ndash1", U"", 0},             // a newer one is not
        {"&whatever;", U"\uFFFC", 10},   // a name no table knows: one symbol
        {"&#0;", U"", 0},                // no character
        {"&#xD800;", U"", 0},            // a surrogate
        {"&#1;", U"", 0},                // a control character
        {"%20", U" ", 3},
        {"%E2%80%A2%34", U"\u20224", 12, {0, 9}},
        {"%2", U"", 0},
        {"\\u0034\\u0031", U"4", 6},
        {"\\uD83D\\uDE00", U"\U0001F600", 12},
        {"\\u{1F600}", U"\U0001F600", 9},
        {"\\U00000034", U"4", 10},
        {"\\x34\\x31\\064", U"414", 12, {0, 4, 8}},
        {"\\n", U"\n", 2},
        {"\\q", U"", 0},
    };
    for (const auto& c : cases) {
        std::vector<EscapedScalar> out;
        const auto read = CharacterEscapes::read(c.text, 0, out);
        std::u32string decoded;
        std::vector<std::size_t> starts;
        for (const auto& e : out) {
            decoded += e.scalar;
            starts.push_back(e.start);
        }
        EXPECT_EQ(read.decoded, !c.decoded.empty()) << c.text;
        EXPECT_TRUE(decoded == c.decoded) << c.text;
        EXPECT_EQ(read.end, c.end) << c.text;
        if (!c.starts.empty()) EXPECT_EQ(starts, c.starts) << c.text;
    }
}

TEST(CharacterEscapesTest, ARunOfBytesThatSpellsNoTextStaysAsWrittenWhole) {
    // A key's bytes: the run is passed over whole, and nothing of it is
    // decoded, not even the bytes that alone would be letters.
    for (const std::string text : {"%4A%3B%9C%0D%1Ex", "\\x4a\\x3b\\x9c\\x0dx", "%E2%80x", "%C0%AFx"}) {
        std::vector<EscapedScalar> out;
        const auto read = CharacterEscapes::read(text, 0, out);
        EXPECT_FALSE(read.decoded) << text;
        EXPECT_TRUE(out.empty()) << text;
        EXPECT_EQ(read.end, text.size() - 1) << text;
    }
}

}  // namespace
}  // namespace dravel
