#include "Platform/http/LineSplitter.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

std::vector<std::string> split(const std::vector<std::string>& pieces) {
    std::vector<std::string> lines;
    LineSplitter splitter;
    auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
    for (const auto& piece : pieces) splitter.feed(piece, collect);
    splitter.finish(collect);
    return lines;
}

TEST(LineSplitterTest, CutsLinesAcrossPiecesAndLineEndings) {
    EXPECT_EQ(split({"a\nb\r\nc\rd"}), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(split({"a\r", "\nb"}), (std::vector<std::string>{"a", "b"}));   // CR LF split apart
    EXPECT_EQ(split({"a\r", "b"}), (std::vector<std::string>{"a", "b"}));     // a lone CR
    EXPECT_EQ(split({"\n\n"}), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(split({"caf\xC3", "\xA9\n"}), (std::vector<std::string>{"café"}));  // a scalar split apart
    EXPECT_EQ(split({""}), (std::vector<std::string>{}));
    EXPECT_EQ(split({"end\n"}), (std::vector<std::string>{"end"}));
}

TEST(LineSplitterTest, StopsAtALineLongerThanItsCapWithoutBufferingIt) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        bool tooLong;
    };
    const Case cases[] = {
        {{"abcd\n", "efgh\n"}, {"abcd", "efgh"}, false},           // at the cap
        {{"ab", "cd", "e\nnext\n"}, {}, true},                       // over it across pieces
        {{"ok\nabcdefgh"}, {"ok"}, true},                            // an unterminated tail over it
        {{"ok\nabcdefgh\n", "after\n"}, {"ok"}, true},               // nothing after the long line
    };
    for (const auto& c : cases) {
        LineSplitter splitter(4);
        std::vector<std::string> lines;
        auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
        for (const auto& piece : c.pieces) splitter.feed(piece, collect);
        splitter.finish(collect);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(splitter.lineTooLong(), c.tooLong);
    }
}

TEST(LineSplitterTest, RepairsInvalidUTF8) {
    EXPECT_EQ(repairedUTF8("ok"), "ok");
    EXPECT_EQ(repairedUTF8("a\xFF" "b"), "a\uFFFD" "b");
    EXPECT_EQ(repairedUTF8("\xE2\x82"), "\uFFFD");            // truncated sequence: one replacement
    EXPECT_EQ(repairedUTF8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    EXPECT_EQ(repairedUTF8("\xF0\x9F\x98\x80"), "\U0001F600");
}

}  // namespace
}  // namespace dravel::platform
