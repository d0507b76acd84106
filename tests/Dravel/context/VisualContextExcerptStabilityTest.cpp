#include "Dravel/context/VisualContextExcerptStability.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

struct StabilityCase {
    std::string name;
    std::string from;
    std::string to;
    bool meaningful;
};

TEST(VisualContextExcerptStabilityTest, NoiseIsNotAChange) {
    const std::string lines3 = "Project status\nAll tasks on track\nReview on Friday";
    const std::vector<StabilityCase> cases{
        {"equal", lines3, lines3, false},
        {"digits only", "Meeting at 10:45 today\nInbox 12 unread", "Meeting at 10:47 today\nInbox 13 unread", false},
        {"letter case", "Hello World again", "HELLO WORLD AGAIN", false},
        {"no words to words", "12 34\na b", "some words here", true},
        {"no words either side", "12\n3", "45\nx", false},
        {"one letter in 30", "the quarterly results are good", "the quarterly results are gond", false},
        {"new four-word line", lines3, lines3 + "\nplease review the budget", true},
        {"new two-word line", lines3, lines3 + "\nok thanks", false},
        {"line grows substantial", "see you\nlater", "see you tomorrow\nlater", true},
        {"line rewrapped", "see you\ntomorrow at the office", "see you tomorrow\nat the office", false},
        {"trailing word dropped", "Quarterly planning meeting notes", "Quarterly planning meeting", false},
        {"line replaced", lines3, "Project status\nAll tasks on track\nBudget approved by finance", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisualContextExcerptStability::isMeaningfulChange(c.from, c.to, 200000), c.meaningful) << c.name;
}

TEST(VisualContextExcerptStabilityTest, LimitsAndBudget) {
    std::string many = "alpha beta";
    std::string added = many;
    for (int i = 0; i < 41; ++i)
        added += "\nzz" + std::string(1, static_cast<char>('a' + i % 26)) + " q" +
                 std::string(1, static_cast<char>('a' + i / 26));
    EXPECT_TRUE(VisualContextExcerptStability::isMeaningfulChange(many, added, 200000));

    // A one-letter misreading is noise until the budget runs out.
    const std::string from = "the quarterly results are good";
    const std::string to = "the quarterly results are gond";
    EXPECT_FALSE(VisualContextExcerptStability::isMeaningfulChange(from, to, 200000));
    EXPECT_TRUE(VisualContextExcerptStability::isMeaningfulChange(from, to, 0));
}

// An excerpt in use of `characters` characters ending in `dropped` short
// lines ("xy zw", five scalars each) that the new excerpt no longer has.
std::pair<std::string, std::string> droppingShortLines(std::size_t characters, int dropped) {
    std::string tail;
    for (int i = 0; i < dropped; ++i) tail += "\nxy zw";
    std::string filler;
    while (platform::text::graphemeCount(filler) + platform::text::graphemeCount(tail) < characters) {
        if (!filler.empty()) filler += "\n";
        filler += "the same line of text";
    }
    // Trim the filler so that the old text has exactly `characters`.
    const std::size_t excess = platform::text::graphemeCount(filler) + platform::text::graphemeCount(tail) - characters;
    filler.resize(filler.size() - excess);  // ASCII: one byte a character
    return {filler + tail, filler};
}

TEST(VisualContextExcerptStabilityTest, ThresholdGrowsWithTheExcerpt) {
    struct Threshold {
        std::size_t characters;
        int tolerated;  // short lines that may go (five scalars each)
    };
    for (const Threshold t : {Threshold{500, 8}, Threshold{2000, 20}}) {
        const auto [fromOK, toOK] = droppingShortLines(t.characters, t.tolerated);
        ASSERT_EQ(platform::text::graphemeCount(fromOK), t.characters);
        EXPECT_FALSE(VisualContextExcerptStability::isMeaningfulChange(fromOK, toOK, 200000)) << t.characters;
        const auto [fromMore, toMore] = droppingShortLines(t.characters, t.tolerated + 1);
        ASSERT_EQ(platform::text::graphemeCount(fromMore), t.characters);
        EXPECT_TRUE(VisualContextExcerptStability::isMeaningfulChange(fromMore, toMore, 200000)) << t.characters;
    }
}

}  // namespace
}  // namespace dravel
