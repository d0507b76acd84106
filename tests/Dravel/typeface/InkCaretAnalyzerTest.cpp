#include <gtest/gtest.h>

#include "Dravel/typeface/InkCaretAnalyzer.h"

namespace dravel {
namespace {

// A white strip with black rectangles drawn in.
struct Strip {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;
    Strip(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4, 255) {}
    void fill(int left, int top, int right, int bottom, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                auto* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    // Glyph-like strokes: 3-column stems 4 columns apart over rows top..bottom.
    void text(int left, int right, int top, int bottom) {
        for (int x = left; x + 2 <= right; x += 7) fill(x, top, x + 2, bottom);
    }
};

TEST(InkCaretAnalyzerTest, UniformStripHasNoInk) {
    Strip s(60, 30);
    EXPECT_FALSE(InkCaretAnalyzer::measure(s.width, s.height, s.bytes));
    EXPECT_FALSE(InkCaretAnalyzer::textBand(s.width, s.height, s.bytes));
}

TEST(InkCaretAnalyzerTest, SaturatedPixelsAreNeverInk) {
    Strip s(60, 30);
    // Dark but saturated strokes on white: red text and a blue underline.
    s.fill(5, 5, 30, 12, 255, 0, 0);
    s.fill(5, 22, 30, 23, 0, 0, 200);
    EXPECT_FALSE(InkCaretAnalyzer::measure(s.width, s.height, s.bytes));
}

TEST(InkCaretAnalyzerTest, LoneCaretBarIsOneLineWithoutBar) {
    Strip s(40, 30);
    s.fill(20, 5, 20, 20);
    auto m = InkCaretAnalyzer::measure(s.width, s.height, s.bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->lines.size(), 1u);
    EXPECT_EQ(m->lines[0].baselineRow, 21);
    EXPECT_FALSE(m->lines[0].caretBarColumns);
    EXPECT_FALSE(m->lines[0].glyphRightColumn);
}

TEST(InkCaretAnalyzerTest, CaretAfterTextIsFoundWithGlyphEdge) {
    Strip s(120, 40);
    s.text(4, 80, 8, 22);   // body rows 8..22, baseline row 23
    s.fill(90, 6, 90, 26);  // caret reaching rows below the baseline
    auto m = InkCaretAnalyzer::measure(s.width, s.height, s.bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->lines.size(), 1u);
    const auto& line = m->lines[0];
    EXPECT_EQ(line.baselineRow, 23);
    ASSERT_TRUE(line.caretBarColumns);
    EXPECT_EQ(line.caretBarColumns->lower, 90);
    EXPECT_EQ(line.caretBarColumns->upper, 90);
    ASSERT_TRUE(line.glyphRightColumn);
    EXPECT_EQ(*line.glyphRightColumn, 76);  // the last stem ends at column 76
}

TEST(InkCaretAnalyzerTest, BarFiveColumnsWideIsNoCaret) {
    Strip s(120, 40);
    s.text(4, 80, 8, 22);
    s.fill(90, 6, 94, 26);
    auto m = InkCaretAnalyzer::measure(s.width, s.height, s.bytes);
    ASSERT_TRUE(m);
    for (const auto& line : m->lines) EXPECT_FALSE(line.caretBarColumns);
}

TEST(InkCaretAnalyzerTest, BandsSplitAtFourEmptyRows) {
    struct Case {
        int gap;
        std::size_t lines;
    };
    for (const Case c : {Case{4, 2u}, Case{3, 1u}}) {
        Strip s(100, 60);
        s.text(4, 90, 2, 12);
        s.text(4, 90, 13 + c.gap, 23 + c.gap);
        auto m = InkCaretAnalyzer::measure(s.width, s.height, s.bytes);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->lines.size(), c.lines) << "gap " << c.gap;
    }
}

TEST(InkCaretAnalyzerTest, BandOfFiveRowsIsDropped) {
    Strip s(100, 30);
    s.text(4, 90, 10, 14);
    EXPECT_FALSE(InkCaretAnalyzer::measure(s.width, s.height, s.bytes));
}

TEST(InkCaretAnalyzerTest, PitchNeedsEightyPercentOfTheTallerLine) {
    Strip s(100, 80);
    s.text(4, 90, 2, 16);
    s.text(4, 90, 30, 44);
    auto m = InkCaretAnalyzer::measure(s.width, s.height, s.bytes);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->lines.size(), 2u);
    ASSERT_TRUE(m->pitchRows);
    EXPECT_DOUBLE_EQ(*m->pitchRows, 28);
}

TEST(InkCaretAnalyzerTest, TextBandThresholds) {
    {
        Strip s(100, 30);  // 39 ink pixels in a band 3 rows tall
        s.fill(0, 10, 12, 12);
        EXPECT_FALSE(InkCaretAnalyzer::textBand(s.width, s.height, s.bytes));
        s.fill(50, 11, 50, 11);  // the 40th
        auto band = InkCaretAnalyzer::textBand(s.width, s.height, s.bytes);
        ASSERT_TRUE(band);
        EXPECT_EQ(band->topRow, 10);
        EXPECT_EQ(band->baselineRow, 13);
        EXPECT_EQ(band->inkPixels, 40);
    }
    {
        Strip s(100, 30);  // a strong band only 2 rows tall
        s.fill(0, 10, 40, 11);
        EXPECT_FALSE(InkCaretAnalyzer::textBand(s.width, s.height, s.bytes));
    }
}

}  // namespace
}  // namespace dravel
