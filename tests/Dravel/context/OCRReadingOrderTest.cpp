#include "Dravel/context/OCRReadingOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace dravel {
namespace {

OCRLine lineAt(std::string text, double x, double y) {
    return OCRLine{std::move(text), 0.9f, platform::Rect(x, y, 0.05, 0.01)};
}

std::vector<std::string> texts(const std::vector<OCRLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}

// The pairwise rule as first stated: the higher bottom edge first unless the
// two lie within 0.02, then the smaller left edge first.
bool pairwiseBefore(const OCRLine& a, const OCRLine& b) {
    const double ay = a.boundingBox->minY(), by = b.boundingBox->minY();
    if (std::abs(ay - by) > 0.02) return ay > by;
    return a.boundingBox->minX() < b.boundingBox->minX();
}

TEST(OCRReadingOrderTest, RowsWithinToleranceReadLeftToRight) {
    // Bottom edges 0.015 apart: one row, left first although the right one
    // is higher. 0.03 apart: the higher first whatever its position.
    EXPECT_EQ(texts(OCRReadingOrder::sorted({lineAt("right", 0.6, 0.515), lineAt("left", 0.1, 0.5)})),
              (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(texts(OCRReadingOrder::sorted({lineAt("low left", 0.1, 0.5), lineAt("high right", 0.6, 0.53)})),
              (std::vector<std::string>{"high right", "low left"}));
}

TEST(OCRReadingOrderTest, AnIntransitiveTripleGetsOneOrderWhateverTheInput) {
    const OCRLine a = lineAt("a", 0.1, 0.47), b = lineAt("b", 0.5, 0.485), c = lineAt("c", 0.9, 0.50);
    // The pairwise rule is a cycle here, so no sort can honour it.
    ASSERT_TRUE(pairwiseBefore(a, b) && pairwiseBefore(b, c) && pairwiseBefore(c, a));
    std::vector<OCRLine> input{a, b, c};
    std::sort(input.begin(), input.end(), [](const OCRLine& l, const OCRLine& r) { return l.text < r.text; });
    do {
        // c opens the top row and takes b (0.015 lower); a is 0.03 below c.
        EXPECT_EQ(texts(OCRReadingOrder::sorted(input)), (std::vector<std::string>{"b", "c", "a"}));
    } while (std::next_permutation(input.begin(), input.end(),
                                   [](const OCRLine& l, const OCRLine& r) { return l.text < r.text; }));
}

TEST(OCRReadingOrderTest, AStaircaseOfNearLinesSortsIntoRows) {
    // Every neighbour pair lies within the tolerance and alternates sides,
    // which breaks the pairwise rule's transitivity throughout.
    std::vector<OCRLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(lineAt(std::to_string(i), static_cast<double>((i * 37) % 101) / 101.0, 0.95 - i * 0.003));
    const auto sorted = OCRReadingOrder::sorted(lines);
    ASSERT_EQ(sorted.size(), lines.size());
    EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), lines.begin()));

    // Lines more than the tolerance apart always read the higher first, and
    // a line left of its predecessor opens a row wholly below everything
    // before it.
    double lowestSoFar = sorted.front().boundingBox->minY();
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto& box = *sorted[i].boundingBox;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_LE(box.minY() - sorted[j].boundingBox->minY(), 0.02) << sorted[j].text << " " << sorted[i].text;
        if (box.minX() < sorted[i - 1].boundingBox->minX()) {
            EXPECT_LT(box.minY(), lowestSoFar) << sorted[i].text;
        }
        lowestSoFar = std::min(lowestSoFar, box.minY());
    }

    std::vector<OCRLine> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    EXPECT_EQ(OCRReadingOrder::sorted(shuffled), sorted);
}

TEST(OCRReadingOrderTest, LinesWithoutAPlaceFollowInInputOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<OCRLine> lines{OCRLine{"no box", 0.9f, std::nullopt}, lineAt("low", 0.1, 0.1),
                               OCRLine{"nan box", 0.9f, platform::Rect(nan, nan, 0.1, 0.1)}, lineAt("high", 0.5, 0.9)};
    EXPECT_EQ(texts(OCRReadingOrder::sorted(lines)), (std::vector<std::string>{"high", "low", "no box", "nan box"}));
}

}  // namespace
}  // namespace dravel
