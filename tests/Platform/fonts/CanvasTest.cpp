#include "Platform/fonts/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Platform/fonts/FontCatalog.h"

namespace dravel::platform {
namespace {

struct InkBox {
    int left = -1, right = -1, top = -1, bottom = -1;
    bool empty() const { return left < 0; }
};

// Pixels noticeably darker than white.
InkBox inkBox(const Bitmap& bitmap) {
    InkBox box;
    for (int row = 0; row < bitmap.height; ++row) {
        for (int column = 0; column < bitmap.width; ++column) {
            const std::uint8_t* p = bitmap.pixel(column, row);
            if (p[0] + p[1] + p[2] > 3 * 200) continue;
            if (box.empty()) {
                box = {column, column, row, row};
            } else {
                box.left = std::min(box.left, column);
                box.right = std::max(box.right, column);
                box.top = std::min(box.top, row);
                box.bottom = std::max(box.bottom, row);
            }
        }
    }
    return box;
}

TEST(CanvasTest, TextLandsWhereItWasMeasuredAtEachScale) {
    const Font font = *FontCatalog::shared().font("LiberationSans", 20);
    TextLine line("HHHH", font);  // flat tops on the cap height, flat feet on the baseline
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Bitmap bitmap = Bitmap::make(static_cast<int>(200 * scale), static_cast<int>(50 * scale), scale, Color::white());
        const Point origin{10, 30};
        {
            Canvas canvas(bitmap);
            ASSERT_TRUE(canvas.isValid());
            canvas.drawLine(line, origin, Color::black());
        }
        const InkBox box = inkBox(bitmap);
        ASSERT_FALSE(box.empty());
        const double tolerance = 1.5;
        // "H" has side bearings: ink starts a little right of the pen and
        // ends a little left of the advance.
        EXPECT_GE(box.left, origin.x * scale);
        EXPECT_LE(box.left, (origin.x + 3) * scale);
        EXPECT_LE(box.right, (origin.x + line.width()) * scale);
        EXPECT_GE(box.right, (origin.x + line.width() - 3) * scale);
        EXPECT_NEAR(box.bottom + 1, origin.y * scale, tolerance);
        EXPECT_NEAR(box.top, (origin.y - font.capHeight()) * scale, tolerance);
        EXPECT_EQ(bitmap.width, 200 * scale);  // pixels, not points
    }
}

TEST(CanvasTest, BitmapIsRGBAPremultipliedOnceTheCanvasCloses) {
    Bitmap bitmap = Bitmap::make(4, 2, 1, Color::clear());
    {
        Canvas canvas(bitmap);
        canvas.fillRect(Rect(0, 0, 1, 1), Color{1, 0, 0, 1});
        canvas.fillRect(Rect(1, 0, 1, 1), Color{0, 0, 1, 0.5});
        canvas.fillRect(Rect(2, 1, 2, 1), Color{0, 1, 0, 1});
    }
    auto px = [&](int c, int r) {
        const std::uint8_t* p = bitmap.pixel(c, r);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(1, 0)[2], 128);
    EXPECT_EQ(px(1, 0)[3], 128);
    EXPECT_EQ(px(3, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(px(0, 1), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Bitmap::make(1, 1, 1, Color{1, 1, 1, 0.5}).bytes, (std::vector<std::uint8_t>{128, 128, 128, 128}));
}

TEST(CanvasTest, ColouredTextKeepsItsHue) {
    const Font font = *FontCatalog::shared().font(".SFNS-Bold", 24);
    Bitmap bitmap = Bitmap::make(120, 40, 2, Color::white());
    {
        Canvas canvas(bitmap);
        canvas.drawText("Red", font, Point{4, 30}, Color{0.9, 0.1, 0.1, 1});
    }
    int reddish = 0;
    for (int row = 0; row < bitmap.height; ++row) {
        for (int column = 0; column < bitmap.width; ++column) {
            const std::uint8_t* p = bitmap.pixel(column, row);
            if (p[1] < 128) {
                ++reddish;
                EXPECT_GT(p[0], p[1] + 100);
            }
        }
    }
    EXPECT_GT(reddish, 50);
}

TEST(CanvasTest, SlantedTextLeansRight) {
    const Font font = *FontCatalog::shared().font("LiberationSans", 40);
    auto topRowInk = [&](const Font& f) {
        Bitmap bitmap = Bitmap::make(60, 60, 1, Color::white());
        {
            Canvas canvas(bitmap);
            canvas.drawText("l", f, Point{10, 50}, Color::black());
        }
        const InkBox box = inkBox(bitmap);
        int rightmostAtTop = -1;
        for (int column = 0; column < bitmap.width; ++column) {
            if (bitmap.pixel(column, box.top + 1)[0] < 128) rightmostAtTop = column;
        }
        return rightmostAtTop;
    };
    EXPECT_GT(topRowInk(font.withSlant(0.21)), topRowInk(font) + 4);
}

TEST(CanvasTest, UnusableBitmapsDrawNothing) {
    Bitmap empty;
    Canvas canvas(empty);
    EXPECT_FALSE(canvas.isValid());
    canvas.fillRect(Rect(0, 0, 10, 10), Color::black());
    Bitmap odd = Bitmap::make(3, 3);
    odd.stride = 13;  // not a whole number of pixels
    Canvas oddCanvas(odd);
    EXPECT_FALSE(oddCanvas.isValid());
    EXPECT_TRUE(Bitmap::make(0, 5).isEmpty());
    EXPECT_EQ(Bitmap::make(2, 2, -1).scale, 1);
}

TEST(CanvasTest, DrawsABitmapScaledIntoARectangleAndEncodesPNG) {
    // Left half black, right half white, scaled to half size on grey.
    Bitmap source = Bitmap::make(40, 20, 1, Color{1, 1, 1, 1});
    {
        Canvas canvas(source);
        canvas.fillRect(Rect(0, 0, 20, 20), Color::black());
    }
    Bitmap target = Bitmap::make(30, 10, 1, Color{0.5, 0.5, 0.5, 1});
    {
        Canvas canvas(target);
        canvas.drawBitmap(source, Rect(0, 0, 20, 10));
    }
    EXPECT_LT(target.pixel(2, 5)[0], 30);    // black, left
    EXPECT_GT(target.pixel(17, 5)[0], 225);  // white, right
    EXPECT_NEAR(target.pixel(25, 5)[0], 128, 2);  // untouched grey

    const auto png = target.encodedPNG();
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    EXPECT_FALSE(Bitmap().encodedPNG());
}

}  // namespace
}  // namespace dravel::platform
