#include "Dravel/runtime/inference/KeptLogitsRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravel {
namespace {

std::vector<float> rowOf(float value) { return std::vector<float>(4, value); }

TEST(KeptLogitsRowsTest, SlotsFollowTheBudgetWithinTheirBounds) {
    EXPECT_EQ(KeptLogitsRows::slotCountFor(32000, 8u << 20, 18, 64), 64u);
    EXPECT_EQ(KeptLogitsRows::slotCountFor(262144, 8u << 20, 18, 64), 18u);
    EXPECT_EQ(KeptLogitsRows::slotCountFor(100000, 8u << 20, 18, 64), 20u);
}

TEST(KeptLogitsRowsTest, RowsAreKeptByPositionAndForgottenPastATrim) {
    KeptLogitsRows rows(4, 8);
    for (int p = 10; p <= 13; ++p) EXPECT_TRUE(rows.store(p, rowOf(static_cast<float>(p)).data(), true));
    EXPECT_EQ(rows.row(12)[3], 12.0f);
    EXPECT_EQ(rows.row(9), nullptr);
    EXPECT_EQ(rows.keptThrough(10), 13);
    EXPECT_EQ(rows.keptThrough(9), 8);
    rows.dropAfter(11);
    EXPECT_EQ(rows.keptThrough(10), 11);
    EXPECT_TRUE(rows.store(11, rowOf(7).data(), false));  // a new row of a position replaces the old
    EXPECT_EQ(rows.row(11)[0], 7.0f);
    EXPECT_EQ(rows.keptCount(), 2u);
}

// Full slots: a prompt's own rows stay; generated rows take the rows of
// earlier prompts, oldest first, and are dropped when only the current
// prompt's rows are left.
TEST(KeptLogitsRowsTest, ThePromptsOwnRowsAreNeverPushedOut) {
    KeptLogitsRows rows(4, 3);
    rows.store(1, rowOf(1).data(), true);
    rows.store(2, rowOf(2).data(), true);
    rows.beginPrompt(2, 2);  // a new prompt that samples from position 2
    EXPECT_TRUE(rows.store(5, rowOf(5).data(), true));
    EXPECT_TRUE(rows.store(6, rowOf(6).data(), false));  // takes the earlier prompt's row 1
    EXPECT_EQ(rows.row(1), nullptr);
    EXPECT_FALSE(rows.store(7, rowOf(7).data(), false));  // only this prompt's rows are left
    EXPECT_NE(rows.row(2), nullptr);
    EXPECT_NE(rows.row(5), nullptr);
    EXPECT_NE(rows.row(6), nullptr);
    rows.beginPrompt(5, 5);
    EXPECT_TRUE(rows.store(7, rowOf(7).data(), true));  // row 2, the oldest unprotected, makes room
    EXPECT_EQ(rows.row(2), nullptr);
    EXPECT_NE(rows.row(5), nullptr);
}

}  // namespace
}  // namespace dravel
