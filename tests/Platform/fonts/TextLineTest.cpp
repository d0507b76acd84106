#include "Platform/fonts/TextLine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/fonts/FontCatalog.h"

namespace dravel::platform {
namespace {

Font font(const char* name, double size = 20) {
    auto f = FontCatalog::shared().font(name, size);
    EXPECT_TRUE(f.has_value()) << name;
    return *f;
}

TEST(TextLineTest, KerningPairIsNarrowerThanItsLettersApart) {
    const Font sans = font("LiberationSans");
    const double pair = TextLine::width("AV", sans);
    EXPECT_LT(pair, sans.advance(U'A') + sans.advance(U'V') - 0.1);
    EXPECT_NEAR(TextLine::width("AA", sans), 2 * sans.advance(U'A'), 1e-9);
}

TEST(TextLineTest, CombiningMarkAddsNoAdvanceAndNoCaretStop) {
    const Font sans = font("DejaVuSans");
    TextLine decomposed("e\u0301x", sans);
    EXPECT_NEAR(decomposed.width(), TextLine::width("ex", sans), 1e-9);
    EXPECT_EQ(decomposed.caretStops(), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(decomposed.offsetForStringIndex(1), decomposed.offsetForStringIndex(0));
    EXPECT_EQ(decomposed.stringIndexForPosition(decomposed.offsetForStringIndex(2)), 2);
}

TEST(TextLineTest, EmojiWithoutGlyphStillTakesRoomAndOneCaretStop) {
    const Font sans = font("DejaVuSans");
    TextLine line("a\U0001F600b", sans);
    EXPECT_EQ(line.utf16Length(), 4);
    EXPECT_GT(line.width(), TextLine::width("ab", sans));
    EXPECT_EQ(line.caretStops(), (std::vector<std::size_t>{0, 1, 3, 4}));
    // Inside the surrogate pair: the emoji's start.
    EXPECT_EQ(line.offsetForStringIndex(2), line.offsetForStringIndex(1));
    EXPECT_GT(line.offsetForStringIndex(3), line.offsetForStringIndex(1));
}

TEST(TextLineTest, OffsetAndPositionRoundTripOnEveryCaretStop) {
    const char* texts[] = {"Hello, world", "a\U0001F600b\U0001F44D\U0001F3FDc", "caf\u00e9 \u00e9te\u0301",
                           "office fit", "\u05E9\u05DC\u05D5\u05DD", "tab\there", ""};
    for (const char* name : {"LiberationSans", "DejaVuSans", ".SFNSMono-Regular"}) {
        const Font f = font(name, 17);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(name) + " / " + text);
            TextLine line(text, f);
            double previous = line.isRightToLeft() ? line.width() + 1 : -1;
            for (std::size_t stop : line.caretStops()) {
                const double x = line.offsetForStringIndex(static_cast<long>(stop));
                EXPECT_EQ(line.stringIndexForPosition(x), static_cast<long>(stop));
                if (stop > 0) {
                    if (line.isRightToLeft()) {
                        EXPECT_LT(x, previous);
                    } else {
                        EXPECT_GT(x, previous);
                    }
                }
                previous = x;
                // The per-keystroke helper agrees with the line.
                EXPECT_DOUBLE_EQ(TextLine::offsetForStringIndex(text, static_cast<long>(stop), f), x);
            }
            EXPECT_DOUBLE_EQ(TextLine::width(text, f), line.width());
        }
    }
}

TEST(TextLineTest, LigatureSharesItsAdvanceBetweenItsCharacters) {
    const Font sans = font("DejaVuSans", 40);
    TextLine line("fi", sans);
    const double middle = line.offsetForStringIndex(1);
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, line.width());
}

TEST(TextLineTest, RightToLeftLineStartsAtTheRightEdge) {
    const Font sans = font("DejaVuSans");
    TextLine line("\u05E9\u05DC\u05D5\u05DD", sans);
    ASSERT_TRUE(line.isRightToLeft());
    EXPECT_DOUBLE_EQ(line.offsetForStringIndex(0), line.width());
    EXPECT_DOUBLE_EQ(line.offsetForStringIndex(4), 0);
}

TEST(TextLineTest, OutOfRangeInputIsClamped) {
    const Font sans = font("LiberationSans");
    TextLine line("abc", sans);
    EXPECT_EQ(line.offsetForStringIndex(-4), 0);
    EXPECT_DOUBLE_EQ(line.offsetForStringIndex(99), line.width());
    EXPECT_EQ(line.stringIndexForPosition(-50), 0);
    EXPECT_EQ(line.stringIndexForPosition(1e9), 3);
    EXPECT_EQ(line.stringIndexForPosition(std::nan("")), 0);
    // Nearest boundary, the earlier one on a tie.
    const double mid = (line.offsetForStringIndex(1) + line.offsetForStringIndex(2)) / 2;
    EXPECT_EQ(line.stringIndexForPosition(mid), 1);
    EXPECT_EQ(line.stringIndexForPosition(mid + 0.01), 2);
}

TEST(TextLineTest, IllFormedUTF8BecomesReplacementCharacters) {
    const Font sans = font("DejaVuSans");
    TextLine line(std::string("a\xff\xfe" "b"), sans);
    EXPECT_EQ(line.utf16(), std::u16string(u"a\uFFFD\uFFFDb"));
    EXPECT_GT(line.width(), 0);
}

TEST(TextLineTest, GlyphRunCoversTheTextInVisualOrder) {
    const Font sans = font("LiberationSans");
    TextLine line("Hi!", sans);
    ASSERT_EQ(line.runs().size(), 1u);
    const GlyphRun& run = line.runs()[0];
    EXPECT_EQ(run.utf16Range, (TextRange{0, 3}));
    ASSERT_EQ(run.glyphs.size(), 3u);
    double pen = 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        EXPECT_EQ(run.glyphs[i].cluster, static_cast<long>(i));
        EXPECT_DOUBLE_EQ(run.glyphs[i].x, pen);
        pen += run.glyphs[i].advance;
    }
    EXPECT_DOUBLE_EQ(pen, line.width());
    EXPECT_TRUE(TextLine("", sans).runs().empty());
}

TEST(TextLineTest, SlantChangesNoAdvance) {
    const Font sans = font("LiberationSans");
    EXPECT_DOUBLE_EQ(TextLine::width("slanted", sans.withSlant(0.21)), TextLine::width("slanted", sans));
    EXPECT_TRUE(sans.withSlant(0.21).traits().italic);
}

TEST(TextLineTest, MeasuringFromSeveralThreadsAgrees) {
    const Font sans = font("LiberationSans", 13);
    const std::string text = "The quick brown fox jumps over the lazy dog, AVATAR Wa To.";
    const double expected = TextLine::width(text, sans);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto other = FontCatalog::shared().font("LiberationSans", 13);
                if (TextLine::width(text, *other) != expected) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace dravel::platform
