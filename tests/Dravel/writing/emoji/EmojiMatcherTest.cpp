#include "Dravel/writing/emoji/EmojiMatcher.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

// Glyphs are letters so that failures read easily; the indices are the
// catalogue positions.
EmojiMatcher makeMatcher() {
    return EmojiMatcher(std::make_shared<const EmojiCatalog>(std::vector<EmojiEntry>{
        {"A", "grinning face", {"grinning", "grin"}, {"smile", "happy"}},  // 0
        {"B", "smiling face", {"smile"}, {"happy"}},                        // 1
        {"C", "smiley cat", {"smiley_cat"}, {"cat"}},                       // 2
        {"D", "face with tears of joy", {"joy"}, {"laugh"}},                // 3
        {"E", "rolling on the floor laughing", {"rofl"}, {"lol"}},          // 4
        {"F", "lollipop", {"lollipop"}, {"candy"}},                         // 5
        {"G", "red heart", {"heart"}, {"love"}},                            // 6
        {"H", "sign", {"xlolx"}, {}},                                       // 7
        {"I", "smiling face with heart eyes", {"heart_eyes"}, {}},          // 8
        {"J", "Lol Face", {}, {}},                                          // 9
        {"K", "laughing sign", {"lol"}, {}},                                // 10
    }));
}

struct Ranked {
    std::int64_t catalogIndex;
    std::int64_t tier;
    std::int64_t tokenLength;
    friend bool operator==(const Ranked&, const Ranked&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Ranked& r) {
        return out << "{" << r.catalogIndex << ", tier " << r.tier << ", length " << r.tokenLength << "}";
    }
};

std::vector<Ranked> ranked(const EmojiMatcher& matcher, std::string_view query, const EmojiUsageSnapshot& usage = {},
                           std::int64_t limit = 24) {
    std::vector<Ranked> result;
    for (const auto& s : matcher.scoredMatches(query, usage, limit))
        result.push_back({s.catalogIndex, s.tier, s.tokenLength});
    return result;
}

TEST(EmojiMatcherTest, RanksByTierFavouriteLengthPopularityAndCatalogueOrder) {
    struct Case {
        std::string query;
        EmojiUsageSnapshot usage;
        std::vector<Ranked> expected;
    };
    const Case cases[] = {
        // Exact alias, alias prefix, keyword; the slang prefix synonym
        // "smile" (of "smiley") loses to the exact alias.
        {"  Smile \t", {}, {{1, 0, 5}, {2, 1, 10}, {0, 2, 5}}},
        // Exact slang synonyms at (1, 0), ordered by popularity (joy before
        // rofl); an alias that is exactly the query comes first; names and
        // substrings after.
        {"lol", {}, {{10, 0, 3}, {3, 1, 0}, {4, 1, 0}, {5, 1, 8}, {9, 2, 8}, {7, 3, 5}}},
        // Prefix synonyms of "lol" and "love" at (2, 0).
        {"lo", {}, {{10, 1, 3}, {5, 1, 8}, {3, 2, 0}, {6, 2, 0}, {8, 2, 0}, {4, 2, 0}, {9, 2, 8}, {7, 3, 5}}},
        // A favourite leads its tier, whatever its length or popularity: one
        // used twice (the key of an entry without aliases is its name), one
        // recent.
        {"lo", {{"rofl"}, {{"lol face", 2}}},
         {{10, 1, 3}, {5, 1, 8}, {4, 2, 0}, {9, 2, 8}, {3, 2, 0}, {6, 2, 0}, {8, 2, 0}, {7, 3, 5}}},
        // Used once and no longer recent: not a favourite.
        {"lo", {{}, {{"rofl", 1}}}, {{10, 1, 3}, {5, 1, 8}, {3, 2, 0}, {6, 2, 0}, {8, 2, 0}, {4, 2, 0}, {9, 2, 8}, {7, 3, 5}}},
        // The fuzzy pass: a transposition, a subsequence.
        {"smlie", {}, {{1, 5, 5}}},
        {"hrt", {}, {{6, 5, 5}}},
        // One or two characters never go fuzzy.
        {"hr", {}, {}},
        {"", {}, {}},
    };
    auto matcher = makeMatcher();
    for (const auto& c : cases) EXPECT_EQ(ranked(matcher, c.query, c.usage), c.expected) << "query " << c.query;
}

TEST(EmojiMatcherTest, FuzzyPassRunsOnlyWhileTheDirectMatchesLeavePlaces) {
    auto matcher = makeMatcher();
    // "grinx": no direct match; "grin" and "grinning" are within reach.
    EXPECT_EQ(ranked(matcher, "grinx"), (std::vector<Ranked>{{0, 5, 4}}));
    // "heart" has two direct matches: with a limit of 2 there is no fuzzy
    // pass, with 3 "hearts"-like words may join (none here).
    EXPECT_EQ(ranked(matcher, "heart", {}, 2).size(), 2u);
    // "laug": direct matches 3 (keyword) and 4 (name) and 10 (name); with
    // a limit of 3 no fuzzy entry is added.
    auto direct = ranked(matcher, "laug", {}, 3);
    for (const auto& r : direct) EXPECT_LT(r.tier, 5);
}

TEST(EmojiMatcherTest, MatchesKeepTheBestUpToTheLimit) {
    auto matcher = makeMatcher();
    auto matches = matcher.matches("lol", {}, 2);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].displayGlyph, "K");
    EXPECT_EQ(matches[1].entry.aliases.front(), "joy");
    EXPECT_EQ(matches[1].displayGlyph, matches[1].entry.glyph);
    EXPECT_TRUE(matcher.matches("lol", {}, 0).empty());
    EXPECT_TRUE(matcher.matches("lol", {}, -3).empty());
}

TEST(EmojiMatcherTest, SlangSynonyms) {
    auto l = EmojiMatcher::slangSynonyms("l");
    EXPECT_TRUE(l.exact.empty());
    EXPECT_TRUE(l.prefix.empty());
    auto lo = EmojiMatcher::slangSynonyms("LO");
    EXPECT_TRUE(lo.exact.empty());
    EXPECT_EQ(lo.prefix, (std::unordered_set<std::string_view>{"joy", "rofl", "heart", "heart_eyes", "kissing_heart"}));
    // "hug" is a key and a prefix of "hugs": the exact synonyms are not
    // repeated among the prefix ones.
    auto hug = EmojiMatcher::slangSynonyms("hug");
    EXPECT_EQ(hug.exact, (std::unordered_set<std::string_view>{"hugs", "people_hugging"}));
    EXPECT_TRUE(hug.prefix.empty());
    EXPECT_EQ(EmojiMatcher::slangTable().size(), 164u);
    EXPECT_EQ(EmojiMatcher::popularAliases().size(), 343u);
    EXPECT_EQ(EmojiMatcher::popularityRanks().size(), 343u);
    EXPECT_EQ(EmojiMatcher::popularityRanks().at("beach_umbrella"), 342);
}

TEST(EmojiMatcherTest, QueryIsLowerCasedAndTrimmedOfSpacesOnly) {
    EXPECT_EQ(EmojiMatcher::normalizedQuery(" \tSmile\u3000 "), "smile");
    EXPECT_EQ(EmojiMatcher::normalizedQuery("smile\n"), "smile\n");
}

TEST(EmojiMatcherTest, FuzzyTest) {
    struct Case {
        std::string word, query;
        bool matches;
    };
    const Case cases[] = {
        {"smile", "smlie", true},     // transposition
        {"heart", "hrt", true},       // subsequence, 2 more characters
        {"heartbeat", "hrt", false},  // subsequence, but 6 more characters
        {"cat", "cta", true},
        {"rocket", "rokcet", true},   // 6 characters: allowance 2
        {"rocket", "orckte", true},   // two transpositions
        {"dog", "cow", false},        // two substitutions on a 3-character query
        {"café", "cafe", true},       // one substitution of a whole character
    };
    for (const auto& c : cases) EXPECT_EQ(EmojiMatcher::fuzzyMatches(c.word, c.query), c.matches) << c.word << "/" << c.query;
}

TEST(EmojiMatcherTest, DefaultMatchesTakeRecentThenPopularAliases) {
    auto matcher = makeMatcher();
    auto glyphs = [](const std::vector<EmojiMatch>& matches) {
        std::string out;
        for (const auto& m : matches) out += m.displayGlyph;
        return out;
    };
    // Popular in rank order: joy, heart, heart_eyes, smile, grin, rofl.
    EXPECT_EQ(glyphs(matcher.defaultMatches({}, 5)), "DGIBA");
    // Recent first (lower-cased, unknown ones skipped, repeats dropped); an
    // entry reached through two aliases (grinning, grin) appears twice.
    EXPECT_EQ(glyphs(matcher.defaultMatches({"Grinning", "nothing", "joy", "JOY"}, 10)), "ADGIBAE");
    EXPECT_TRUE(matcher.defaultMatches({"joy"}, 0).empty());
}

}  // namespace
}  // namespace dravel
