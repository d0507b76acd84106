#include <gtest/gtest.h>

#include "Platform/fonts/FontCatalog.h"

namespace dravel::platform {
namespace {

// Liberation Sans: 2048 units per em, hhea ascender 1854, descender -434,
// line gap 67; OS/2 cap height 1409, x height 1082; head box
// (-1114, -621) ... (2666, 2007).
TEST(FontMetricsTest, LiberationSansMatchesItsTablesAtTheFontSize) {
    for (double size : {12.0, 20.5}) {
        SCOPED_TRACE(size);
        auto font = FontCatalog::shared().font("LiberationSans", size);
        ASSERT_TRUE(font.has_value());
        const double k = size / 2048.0;
        EXPECT_EQ(font->unitsPerEm(), 2048);
        EXPECT_NEAR(font->ascender(), 1854 * k, 1e-9);
        EXPECT_NEAR(font->descender(), -434 * k, 1e-9);
        EXPECT_NEAR(font->leading(), 67 * k, 1e-9);
        EXPECT_NEAR(font->capHeight(), 1409 * k, 1e-9);
        EXPECT_NEAR(font->xHeight(), 1082 * k, 1e-9);
        EXPECT_NEAR(font->lineHeight(), (1854 + 434 + 67) * k, 1e-9);
        const Rect box = font->boundingBox();
        EXPECT_NEAR(box.minX(), -1114 * k, 1e-9);
        EXPECT_NEAR(box.minY(), -621 * k, 1e-9);
        EXPECT_NEAR(box.maxX(), 2666 * k, 1e-9);
        EXPECT_NEAR(box.maxY(), 2007 * k, 1e-9);
    }
}

TEST(FontMetricsTest, MappedArialHasArialCompatibleMetrics) {
    auto arial = FontCatalog::shared().font("ArialMT", 16);
    auto liberation = FontCatalog::shared().font("LiberationSans", 16);
    ASSERT_TRUE(arial && liberation);
    EXPECT_EQ(arial->ascender(), liberation->ascender());
    EXPECT_EQ(arial->descender(), liberation->descender());
    EXPECT_EQ(arial->displayName(), "Arial");
    EXPECT_EQ(FontCatalog::shared().font("Arial-BoldMT", 16)->displayName(), "Arial Bold");
}

TEST(FontMetricsTest, FaceWithoutCapHeightTableStillReportsOrderedHeights) {
    // DejaVu Sans carries an old OS/2 table without cap and x heights; they
    // come from the outlines of "H" and "x".
    auto font = FontCatalog::shared().font("DejaVuSans", 100);
    ASSERT_TRUE(font.has_value());
    EXPECT_GT(font->capHeight(), font->xHeight());
    EXPECT_GT(font->xHeight(), 40);
    EXPECT_LT(font->capHeight(), font->ascender());
}

TEST(FontMetricsTest, DefaultLineBoxRoundsAscentAndDescentUp) {
    auto font = FontCatalog::shared().font("LiberationSans", 12);  // 10.863, -2.543, 0.393
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->defaultBaselineOffset(), 11);
    EXPECT_EQ(font->defaultLineHeight(), 11 + 3 + 1);
}

TEST(FontMetricsTest, CharacterAdvancesAndGlyphs) {
    auto mono = FontCatalog::shared().font("LiberationMono", 10);
    ASSERT_TRUE(mono.has_value());
    EXPECT_TRUE(mono->traits().monospace);
    EXPECT_NEAR(mono->advance(U'i'), 6.0009765625, 1e-9);  // 1229 / 2048 em
    EXPECT_EQ(mono->advance(U'i'), mono->advance(U'W'));
    auto sans = FontCatalog::shared().font("LiberationSans", 10);
    EXPECT_LT(sans->advance(U'i'), sans->advance(U'W'));
    EXPECT_NE(sans->glyph(U'a'), 0u);
    EXPECT_EQ(sans->glyph(U'\U0001F600'), 0u);
    EXPECT_EQ(sans->advance(U'\U0001F600'), 0);
}

TEST(FontMetricsTest, WeightScaleConversions) {
    EXPECT_EQ(FontWeight::fromOpenType(400), FontWeight::regular());
    EXPECT_EQ(FontWeight::fromOpenType(700), FontWeight::bold());
    EXPECT_NEAR(FontWeight::fromOpenType(650).value, 0.35, 1e-12);
    EXPECT_EQ(FontWeight::bold().openType(), 700);
    EXPECT_EQ(FontWeight::fromManagerWeight(5), FontWeight::regular());
    EXPECT_EQ(FontWeight::fromManagerWeight(9), FontWeight::bold());
    EXPECT_EQ(FontWeight::fromManagerWeight(99), FontWeight::black());
}

}  // namespace
}  // namespace dravel::platform
