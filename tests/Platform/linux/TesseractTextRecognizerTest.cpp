#include "Platform/linux/TesseractTextRecognizer.h"

#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel::platform {
namespace {

// Lines of dark text on white, 13 points at scale 2, one line every 24
// points from the top.
Bitmap page(const std::vector<std::string>& lines, int widthPoints = 600, Color ink = Color::black(),
            Color paper = Color{1, 1, 1, 1}) {
    const int heightPoints = static_cast<int>(lines.size()) * 24 + 20;
    Bitmap bitmap = Bitmap::make(widthPoints * 2, heightPoints * 2, 2, paper);
    Canvas canvas(bitmap);
    const auto font = FontCatalog::shared().systemFont(13);
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.drawText(lines[i], *font, Point{20, 28 + 24.0 * static_cast<double>(i)}, ink);
    canvas.finish();
    return bitmap;
}

TEST(TesseractTextRecognizerTest, ReadsRenderedLinesWithBoxesInTheUnitSquareFromTheBottom) {
    TesseractTextRecognizer recognizer;
    const Bitmap image = page({"The quarterly report is due on Friday.", "Please review the attached budget."});
    auto result = recognizer.recognizeText(image, {}, CancellationToken());
    ASSERT_TRUE(result) << result.error().description();
    ASSERT_EQ(result->size(), 2u);
    const auto& first = (*result)[0];
    const auto& second = (*result)[1];
    ASSERT_EQ(first.topCandidates.size(), 1u);
    EXPECT_EQ(first.topCandidates[0].string, "The quarterly report is due on Friday.");
    EXPECT_EQ(second.topCandidates[0].string, "Please review the attached budget.");
    for (const auto& o : *result) {
        EXPECT_GT(o.topCandidates[0].confidence, 0.8f);
        EXPECT_LE(o.topCandidates[0].confidence, 1.0f);
        EXPECT_GE(o.boundingBox.minX(), 0);
        EXPECT_LE(o.boundingBox.maxX(), 1);
        EXPECT_GT(o.boundingBox.width(), 0.3);
    }
    // The first line is the higher one: a larger y with the origin at the bottom.
    EXPECT_GT(first.boundingBox.minY(), second.boundingBox.maxY());
    // Left edges at 20 points of 600.
    EXPECT_NEAR(first.boundingBox.minX(), 20.0 / 600, 0.01);
}

TEST(TesseractTextRecognizerTest, LevelsCorrectionAndMinimumHeightShapeThePass) {
    TesseractTextRecognizer recognizer;
    const Bitmap light = page({"White text on a dark panel"}, 600, Color{1, 1, 1, 1}, Color{0.1, 0.1, 0.15, 1});
    struct Case {
        TextRecognitionRequest request;
        std::size_t lines;
    } cases[] = {
        {{TextRecognitionLevel::accurate, true, 0, 1}, 1},
        {{TextRecognitionLevel::accurate, false, 0, 1}, 1},
        // Text of 13 points in a 44-point-high image is under half its height.
        {{TextRecognitionLevel::accurate, true, 0.5, 1}, 0},
    };
    for (const auto& c : cases) {
        auto result = recognizer.recognizeText(light, c.request, CancellationToken());
        ASSERT_TRUE(result);
        std::size_t read = 0;
        for (const auto& o : *result)
            if (!o.topCandidates.empty() && o.topCandidates[0].string == "White text on a dark panel") ++read;
        EXPECT_EQ(read, c.lines) << c.request.minimumTextHeight << " " << c.request.usesLanguageCorrection;
    }
}

TEST(TesseractTextRecognizerTest, MapsItsRatingLinearlyAndStopsWhenCancelled) {
    EXPECT_FLOAT_EQ(TesseractTextRecognizer::confidenceFromRating(93), 0.93f);
    EXPECT_FLOAT_EQ(TesseractTextRecognizer::confidenceFromRating(-3), 0);
    EXPECT_FLOAT_EQ(TesseractTextRecognizer::confidenceFromRating(140), 1);
    EXPECT_FLOAT_EQ(TesseractTextRecognizer::confidenceFromRating(std::nanf("")), 0);

    TesseractTextRecognizer recognizer;
    CancellationToken token;
    token.cancel();
    auto result = recognizer.recognizeText(page({"Never read"}), {}, token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, TextRecognitionError::Kind::cancelled);

    auto empty = recognizer.recognizeText(Bitmap(), {}, CancellationToken());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, TextRecognitionError::Kind::failed);

    TesseractTextRecognizer missing("/nonexistent/tessdata");
    auto unloaded = missing.recognizeText(page({"Text"}), {}, CancellationToken());
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error().kind, TextRecognitionError::Kind::failed);
}

}  // namespace
}  // namespace dravel::platform
