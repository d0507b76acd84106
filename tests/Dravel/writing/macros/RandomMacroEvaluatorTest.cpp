#include "Dravel/writing/macros/RandomMacroEvaluator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace dravel {
namespace {

struct RandomCase {
    std::string query;
    std::string expected;                       // empty: no result
    std::pair<std::int64_t, std::int64_t> range;  // the range drawn from
};

TEST(RandomMacroEvaluatorTest, QueriesDrawFromTheirRanges) {
    std::pair<std::int64_t, std::int64_t> asked{};
    const RandomMacroEvaluator lowest(
        [&](std::int64_t lo, std::int64_t hi) {
            asked = {lo, hi};
            return lo;
        },
        [] { return std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"); });
    const RandomCase cases[] = {
        {"roll", "1", {1, 6}},
        {"Dice", "1", {1, 6}},
        {"random", "0", {0, 100}},
        {"rnd", "0", {0, 100}},
        {"coin", "Heads", {0, 1}},
        {"coin-flip", "Heads", {0, 1}},
        {"d20", "1", {1, 20}},
        {"D+8", "1", {1, 8}},
        {"random(5,10)", "5", {5, 10}},
        {"random(10,5)", "5", {5, 10}},
        {"rand(-3,3)", "-3", {-3, 3}},
        {"rnd( 2 , 4 )", "2", {2, 4}},
        {"random(100)", "1", {1, 100}},
        {"random(1,,5)", "1", {1, 5}},
        {"uuid", "6F9619FF-8B86-D011-B42D-00C04FC964FF", {}},
        {"GUID", "6F9619FF-8B86-D011-B42D-00C04FC964FF", {}},
    };
    for (const auto& c : cases) {
        asked = {};
        const auto result = lowest.evaluate(c.query);
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.expected) << c.query;
        EXPECT_EQ(result->previewText, c.expected) << c.query;
        EXPECT_EQ(asked, c.range) << c.query;
    }
    for (const char* query : {"d0", "d", "dx", "d-4", "random(0)", "random(-5)", "random()", "random(1,2,3)",
                              "random(1, ,5)", "random(5", "random(a,b)", "random(99999999999999999999)",
                              "randomly", "coins"})
        EXPECT_FALSE(lowest.evaluate(query).has_value()) << query;
}

TEST(RandomMacroEvaluatorTest, ASeededSourceStaysInsideTheRange) {
    std::mt19937_64 engine(42);
    const RandomMacroEvaluator seeded(
        [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(engine); },
        [] { return std::string(); });
    std::set<std::string> faces;
    for (int i = 0; i < 600; ++i) faces.insert(seeded.evaluate("roll")->insertionText);
    EXPECT_EQ(faces, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    std::set<std::string> sides;
    for (int i = 0; i < 100; ++i) sides.insert(seeded.evaluate("flip")->insertionText);
    EXPECT_EQ(sides, (std::set<std::string>{"Heads", "Tails"}));
}

TEST(RandomMacroEvaluatorTest, Base32EncodesMostSignificantBitFirst) {
    const std::array<std::uint8_t, 5> zeros{};
    const std::array<std::uint8_t, 5> ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<std::uint8_t, 1> single{0xF8};
    const std::array<std::uint8_t, 2> pair{0x08, 0x42};
    EXPECT_EQ(RandomMacroEvaluator::base32Encoded(zeros), "00000000");
    EXPECT_EQ(RandomMacroEvaluator::base32Encoded(ones), "zzzzzzzz");
    EXPECT_EQ(RandomMacroEvaluator::base32Encoded(single), "z0");  // 11111 000(00)
    EXPECT_EQ(RandomMacroEvaluator::base32Encoded(pair), "1110");   // 00001 00001 00001 0(0000)
    EXPECT_EQ(RandomMacroEvaluator::base32Encoded(std::span<const std::uint8_t>()), "");
}

TEST(RandomMacroEvaluatorTest, RequestIdentifiersAreTwelveCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = RandomMacroEvaluator::makeRequestID();
        ASSERT_EQ(id.size(), 12u);
        EXPECT_TRUE(id.starts_with("req_"));
        EXPECT_EQ(id.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz", 4), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace dravel
