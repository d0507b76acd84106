#include "Dravel/runtime/inference/TokenHealingVocabulary.h"
#include "Dravel/runtime/inference/TokenPrefix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dravel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TokenHealingVocabulary makeVocabulary() {
    TokenHealingVocabulary vocabulary;
    vocabulary.reset({{1, " w"}, {2, " wo"}, {3, " wor"}, {4, " world"}, {5, "or"}, {6, ""}, {7, " w\n"},
                      {8, "\xC3\xA9"}, {9, "x"}, {10, " "}, {11, "\xC3"}});
    return vocabulary;
}

TEST(TokenHealingVocabularyTest, ResetDropsEmptyPiecesMarksLineBreaksAndSortsByUnsignedBytes) {
    const auto vocabulary = makeVocabulary();
    std::vector<std::string> pieces;
    for (const auto& e : vocabulary.entries()) pieces.push_back(e.piece);
    EXPECT_THAT(pieces, ElementsAre(" ", " w", " w\n", " wo", " wor", " world", "or", "x", "\xC3", "\xC3\xA9"));
    for (const auto& e : vocabulary.entries()) EXPECT_EQ(e.hasNewline, e.token == 7) << e.piece;
}

TEST(TokenHealingVocabularyTest, MatchingTokens) {
    const auto vocabulary = makeVocabulary();
    struct Case {
        std::string prefix;
        bool singleLine;
        std::vector<std::int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"", false, {}},
        {" wo", false, {2, 3, 4}},
        {" w", false, {1, 7, 2, 3, 4}},
        {" w", true, {1, 2, 3, 4}},
        // Nothing extends " q": the tokens that are exactly a leading part.
        {" q", false, {10}},
        // Nothing extends " woz": " ", " w", " wo" each reproduce a leading part.
        {" woz", false, {10, 1, 2}},
        {"q", false, {}},
        {"\xC3\xA9", false, {8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vocabulary.matchingTokens(c.prefix, c.singleLine), c.expected) << "prefix '" << c.prefix << "'";
    }
}

TEST(TokenPrefixTest, ConsumeFollowsTheRemainingBytes) {
    TokenPrefix prefix;
    EXPECT_TRUE(prefix.empty());
    EXPECT_TRUE(prefix.consume(""));  // nothing left: anything goes

    prefix.reset(" wor");
    EXPECT_FALSE(prefix.consume(""));
    EXPECT_FALSE(prefix.consume(" x"));
    EXPECT_EQ(prefix.remaining(), " wor");
    EXPECT_TRUE(prefix.consume(" w"));
    EXPECT_EQ(prefix.remaining(), "or");
    EXPECT_TRUE(prefix.consume("o"));  // shorter: the rest stays
    EXPECT_EQ(prefix.remaining(), "r");
    EXPECT_TRUE(prefix.consume("rld"));  // longer: finishes the prefix
    EXPECT_TRUE(prefix.empty());

    prefix.reset("ab");
    EXPECT_TRUE(prefix.consume("abc"));
    EXPECT_TRUE(prefix.empty());
    prefix.clear();
    EXPECT_TRUE(prefix.empty());
    EXPECT_EQ(prefix.remaining(), "");
}

}  // namespace
}  // namespace dravel
