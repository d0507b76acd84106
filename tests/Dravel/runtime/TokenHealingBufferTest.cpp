#include "Dravel/runtime/TokenHealingBuffer.h"
#include "Dravel/runtime/inference/ScriptedInferenceEngine.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

class TokenHealingBufferTest : public ::testing::Test {
protected:
    TokenHealingBufferTest() {
        engine.setVocabulary({{1, "Hello"}, {2, " w"}, {3, "or"}, {4, " "}, {5, "Hi"}, {6, "\n"}, {7, "a"},
                              {8, "\tb"}, {9, "c"}, {10, "a\n"}, {11, "b"}, {12, "w"}, {13, "x"},
                              {14, " supercalifragil"}, {15, "istic"}, {16, "."}, {17, "\xC3\xA9t\xC3\xA9"},
                              {100, ""}});
    }
    ScriptedInferenceEngine engine;
};

TEST_F(TokenHealingBufferTest, HealPromptTail) {
    struct Case {
        const char* name;
        std::string prompt;
        std::vector<std::int32_t> tokens;
        bool singleLine;
        std::vector<std::int32_t> expectedTokens;
        std::string expectedPrefix;
    };
    const std::vector<Case> cases = {
        {"one token is never healed", "Hello", {1}, false, {1}, ""},
        {"a trailing space is taken back alone", "Hello ", {100, 1, 4}, false, {100, 1}, " "},
        {"the word grows to include its space", "Hello wor", {100, 1, 2, 3}, false, {100, 1}, " wor"},
        {"a line-break piece stays in single-line mode", "Hi\n", {5, 6}, true, {5, 6}, ""},
        {"a line-break piece may go otherwise", "Hi\n", {5, 6}, false, {5}, "\n"},
        {"a piece that is not the prompt's tail", "Hello wox", {1, 2, 3}, false, {1, 2, 3}, ""},
        {"a word over 16 bytes keeps only the last piece", "x supercalifragilistic", {13, 14, 15}, false,
         {13, 14}, "istic"},
        {"a tab belongs to the word", "a\tbc", {7, 8, 9}, false, {7}, "\tbc"},
        {"a line break ends the word", "a\nbc", {10, 11, 9}, false, {10}, "bc"},
        {"one token always stays", "wor", {12, 3}, false, {12}, "or"},
        {"punctuation stops the word search", "Hello wor.", {1, 2, 3, 16}, false, {1, 2, 3}, "."},
        {"letters outside ASCII count as letters", "x \xC3\xA9t\xC3\xA9", {13, 4, 17}, false, {13}, " \xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        const auto healed = TokenHealingBuffer::healPromptTail(c.prompt, c.tokens, c.singleLine, engine);
        EXPECT_EQ(healed.tokens, c.expectedTokens) << c.name;
        EXPECT_EQ(healed.healingPrefix, c.expectedPrefix) << c.name;
        // The tokens taken back are exactly those after what remains.
        auto whole = healed.tokens;
        whole.insert(whole.end(), healed.takenBack.begin(), healed.takenBack.end());
        EXPECT_EQ(whole, c.tokens) << c.name;
    }
}

TEST_F(TokenHealingBufferTest, ReplayHidesThePrefixAndShowsWhatFollows) {
    TokenHealingBuffer buffer(" wor");
    EXPECT_EQ(buffer.replay(" w"), TokenHealingBuffer::Replay::progressed);
    EXPECT_EQ(buffer.remainingReplay(), "or");
    EXPECT_EQ(buffer.visibleBytes(), "");
    EXPECT_EQ(buffer.replay("o"), TokenHealingBuffer::Replay::progressed);  // shorter than the rest
    EXPECT_EQ(buffer.visibleBytes(), "");
    EXPECT_EQ(buffer.replay("rld"), TokenHealingBuffer::Replay::newText);
    EXPECT_EQ(buffer.text(), "ld");
    EXPECT_EQ(buffer.replay(" peace"), TokenHealingBuffer::Replay::newText);
    EXPECT_EQ(buffer.text(), "ld peace");
    EXPECT_FALSE(buffer.hasReplayMismatch());
}

TEST_F(TokenHealingBufferTest, MismatchEmptiesTheText) {
    TokenHealingBuffer buffer(" wor");
    EXPECT_EQ(buffer.replay(" x"), TokenHealingBuffer::Replay::mismatch);
    EXPECT_TRUE(buffer.hasReplayMismatch());
    EXPECT_EQ(buffer.text(), "");
    EXPECT_EQ(buffer.visibleBytes(), "");
}

TEST_F(TokenHealingBufferTest, SplitCharacterShowsOnlyWhenComplete) {
    TokenHealingBuffer buffer("");
    EXPECT_EQ(buffer.replay("caf"), TokenHealingBuffer::Replay::newText);
    EXPECT_EQ(buffer.replay("\xC3"), TokenHealingBuffer::Replay::progressed);
    EXPECT_EQ(buffer.text(), "caf");
    EXPECT_EQ(buffer.replay("\xA9"), TokenHealingBuffer::Replay::newText);
    EXPECT_EQ(buffer.text(), "caf\xC3\xA9");
}

TEST_F(TokenHealingBufferTest, BytesThatCanNeverBeValidAreReportedAndTheTextStays) {
    for (const std::string_view bad : {"\x80", "\xC0", "\xF5", "\xE2\x41", "\xED\xA0"}) {
        TokenHealingBuffer buffer("");
        EXPECT_EQ(buffer.replay("ok"), TokenHealingBuffer::Replay::newText);
        EXPECT_EQ(buffer.replay(bad), TokenHealingBuffer::Replay::malformed) << bad.size();
        EXPECT_EQ(buffer.text(), "ok");
    }
    TokenHealingBuffer incomplete("");
    EXPECT_EQ(incomplete.replay("\xF0\x9F\x98"), TokenHealingBuffer::Replay::progressed);
    EXPECT_EQ(incomplete.replay("\x80"), TokenHealingBuffer::Replay::newText);
}

}  // namespace
}  // namespace dravel
