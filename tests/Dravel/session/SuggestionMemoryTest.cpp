#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionDismissalMemory.h"

#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

class SuggestionAnchorCacheTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    SuggestionAnchorCache cache{clock};
};

TEST_F(SuggestionAnchorCacheTest, RecordingRules) {
    cache.record(1, "Dear ", "");
    EXPECT_EQ(cache.count(), 0u);
    cache.record(1, "Dear ", "John");
    cache.record(1, "Hi ", "Ann");
    cache.record(1, "Dear ", "John");
    ASSERT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.anchors().back().fullText, "John");
    for (int i = 0; i < 17; ++i) cache.record(2, "p" + std::to_string(i), "s");
    ASSERT_EQ(cache.count(), 16u);
    EXPECT_EQ(cache.anchors().front().prefixTail, "p1");
}

TEST_F(SuggestionAnchorCacheTest, LookupFollowsTyping) {
    cache.record(1, "Dear ", "John, thanks");
    EXPECT_EQ(cache.lookup(1, "Dear "), "John, thanks");
    EXPECT_EQ(cache.lookup(1, "Dear Joh"), "n, thanks");
    EXPECT_FALSE(cache.lookup(1, "Dear John, thanks"));
    EXPECT_FALSE(cache.lookup(1, "Dear Jx"));
    EXPECT_EQ(cache.lookup(1, "Dear J"), "ohn, thanks");
    EXPECT_FALSE(cache.lookup(2, "Dear "));
}

TEST_F(SuggestionAnchorCacheTest, Age) {
    cache.record(1, "a ", "old");
    clock.setWithoutFiring(clock.now() + 2s);
    cache.record(1, "b ", "young");
    clock.setWithoutFiring(clock.now() + 179s);
    EXPECT_EQ(cache.lookup(1, "b "), "young");
    EXPECT_FALSE(cache.lookup(1, "a "));
    EXPECT_EQ(cache.count(), 1u);
}

TEST_F(SuggestionAnchorCacheTest, OnlyTheTailCounts) {
    const std::string head(44, 'x');
    const std::string tail(256, 'y');
    cache.record(1, head + tail, "done");
    std::string edited = std::string(44, 'z') + tail;
    EXPECT_EQ(cache.lookup(1, edited), "done");
}

TEST_F(SuggestionAnchorCacheTest, MostTypedMatchWins) {
    cache.record(1, "ab", "cdefgh");     // older: typed 5 -> "h"
    cache.record(1, "abcde", "fgxyz");   // newer: typed 2
    EXPECT_EQ(cache.lookup(1, "abcdefg"), "h");
}

TEST(SuggestionDismissalMemoryTest, NormalizedKey) {
    EXPECT_EQ(SuggestionDismissalMemory::normalizedKey("  one two three"), "  one");
    EXPECT_EQ(SuggestionDismissalMemory::normalizedKey("one two"), "one");
    EXPECT_EQ(SuggestionDismissalMemory::normalizedKey("   "), "   ");
    EXPECT_EQ(SuggestionDismissalMemory::normalizedKey(std::string(200, 'a')), std::string(128, 'a'));
}

TEST(SuggestionDismissalMemoryTest, Suppression) {
    SuggestionDismissalMemory memory;
    memory.record(1, "Dear ", "", "", 10.0);
    EXPECT_EQ(memory.count(), 0u);
    memory.record(1, "Dear ", " end", "John, thanks", 10.0);

    struct Case {
        std::uint64_t key;
        std::string preceding;
        std::string trailing;
        std::string candidate;
        double now;
        bool suppressed;
    };
    const std::vector<Case> cases{
        {1, "Dear ", " end", "John, hi", 24.9, true},
        {1, "Dear ", " end", "John, hi", 25.0, false},
        {1, "Dear Jo", " end", "hn, thanks", 12.0, true},
        {1, "Dear Jx", " end", "yz", 12.0, false},
        {1, "Dear ", " end", "Mary", 12.0, false},
        {1, "Dear ", " END", "John", 12.0, false},
        {2, "Dear ", " end", "John", 12.0, false},
        {1, "Dear " + std::string(65, 'J'), " end", "John", 12.0, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(memory.suppresses(c.key, c.preceding, c.trailing, c.candidate, c.now), c.suppressed) << "case " << i;
    }
}

TEST(SuggestionDismissalMemoryTest, Capacity) {
    SuggestionDismissalMemory memory;
    for (int i = 0; i < 9; ++i) memory.record(static_cast<std::uint64_t>(i), "a", "", "word", 1.0);
    EXPECT_EQ(memory.count(), 8u);
    EXPECT_FALSE(memory.suppresses(0, "a", "", "word", 2.0));
    EXPECT_TRUE(memory.suppresses(8, "a", "", "word", 2.0));
}

}  // namespace
}  // namespace dravel
