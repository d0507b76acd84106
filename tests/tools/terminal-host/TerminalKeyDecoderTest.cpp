#include "tools/terminal-host/TerminalKeyDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravel::terminal {
namespace {

using platform::kEventFlagMaskAlternate;
using platform::kEventFlagMaskControl;
using platform::kEventFlagMaskShift;

KeyStroke k(std::uint16_t code, platform::EventFlags flags = 0, std::string text = {}) {
    return KeyStroke{KeyStroke::Kind::key, code, flags, std::move(text)};
}
const KeyStroke kQuit{KeyStroke::Kind::quit, 0, 0, {}};

std::vector<KeyStroke> decode(std::string_view bytes) {
    TerminalKeyDecoder decoder;
    std::vector<KeyStroke> out;
    decoder.feed(bytes, out);
    decoder.flush(out);
    return out;
}

TEST(TerminalKeyDecoderTest, MapsBytesToTheKeysOfTheUSLayout) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<KeyStroke> expected;
    };
    const std::vector<Case> cases = {
        {"letters", "aZ", {k(0, 0, "a"), k(6, kEventFlagMaskShift, "Z")}},
        {"digits and shifted digits", "1!0)", {k(18, 0, "1"), k(18, kEventFlagMaskShift, "!"), k(29, 0, "0"),
                                               k(29, kEventFlagMaskShift, ")")}},
        {"space and punctuation", " .?", {k(49, 0, " "), k(47, 0, "."), k(44, kEventFlagMaskShift, "?")}},
        {"tab and backtick accept", "\t`", {k(48, 0, "\t"), k(50, 0, "`")}},
        {"tilde is shifted grave", "~", {k(50, kEventFlagMaskShift, "~")}},
        {"return from CR and LF", "\r\n", {k(36, 0, "\r"), k(36, 0, "\r")}},
        {"backspace and DEL delete", "\x7f\x08", {k(51, 0, "\x7f"), k(51, 0, "\x7f")}},
        {"ctrl-c and ctrl-d quit", "\x03\x04", {kQuit, kQuit}},
        {"control letters", "\x01", {k(0, kEventFlagMaskControl, "\x01")}},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {k(126), k(125), k(124), k(123)}},
        {"application-mode arrows", "\x1bOD\x1bOC", {k(123), k(124)}},
        {"modified arrow", "\x1b[1;5D", {k(123, kEventFlagMaskControl)}},
        {"editing keys", "\x1b[3~\x1b[H\x1b[4~", {k(117), k(115), k(119)}},
        {"shift-tab", "\x1b[Z", {k(48, kEventFlagMaskShift, "\t")}},
        {"unknown sequences are dropped", "\x1b[15~x\x1b[200~", {k(7, 0, "x")}},
        {"meta key", "\x1b" "b", {k(11, kEventFlagMaskAlternate, "b")}},
        {"two escapes", "\x1b\x1b", {k(53, 0, "\x1b"), k(53, 0, "\x1b")}},
        {"non-ASCII characters", "é😀", {k(0, 0, "é"), k(0, 0, "😀")}},
        {"broken UTF-8 is dropped", "\xff" "a\xc3", {k(0, 0, "a")}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.name;
}

TEST(TerminalKeyDecoderTest, KeepsAnUnfinishedSequenceUntilTheRestComes) {
    TerminalKeyDecoder decoder;
    std::vector<KeyStroke> out;
    decoder.feed("a\x1b", out);
    EXPECT_EQ(out, std::vector<KeyStroke>{k(0, 0, "a")});
    EXPECT_TRUE(decoder.hasPending());
    decoder.feed("[", out);
    decoder.feed("C\xf0\x9f", out);
    EXPECT_EQ(out, (std::vector<KeyStroke>{k(0, 0, "a"), k(124)}));
    decoder.feed("\x98\x80", out);
    EXPECT_EQ(out.back(), k(0, 0, "😀"));
    EXPECT_FALSE(decoder.hasPending());
}

TEST(TerminalKeyDecoderTest, FlushTurnsALoneEscapeIntoTheEscapeKeyAndDropsAnythingElse) {
    TerminalKeyDecoder decoder;
    std::vector<KeyStroke> out;
    decoder.feed("\x1b", out);
    decoder.flush(out);
    EXPECT_EQ(out, std::vector<KeyStroke>{k(53, 0, "\x1b")});

    out.clear();
    decoder.feed("\x1b[1;", out);
    decoder.flush(out);
    EXPECT_TRUE(out.empty());
    decoder.feed("x", out);
    EXPECT_EQ(out, std::vector<KeyStroke>{k(7, 0, "x")});
}

TEST(TerminalKeyDecoderTest, ABracketedPasteIsOnePasteOverAnyNumberOfReads) {
    const std::string body = "line one\r\nline two\rthird \x1b[A\ttabbed";
    const std::string wire = "x\x1b[200~" + body + "\x1b[201~y";
    const std::vector<KeyStroke> expected = {
        k(7, 0, "x"), KeyStroke{KeyStroke::Kind::paste, 0, 0, "line one\nline two\nthird \x1b[A\ttabbed"},
        k(16, 0, "y")};
    for (std::size_t chunk : {wire.size(), std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        SCOPED_TRACE(chunk);
        TerminalKeyDecoder decoder;
        std::vector<KeyStroke> out;
        for (std::size_t at = 0; at < wire.size(); at += chunk) {
            decoder.feed(std::string_view(wire).substr(at, chunk), out);
            // A pause in the middle of a paste never ends it.
            const std::size_t fed = std::min(at + chunk, wire.size());
            if (fed >= 7 && fed < wire.size() - 1) decoder.flush(out);
        }
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace dravel::terminal
