#include "Platform/fonts/FontCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace dravel::platform {
namespace {

FontCatalog& catalog() { return FontCatalog::shared(); }

struct NamedFace {
    const char* postScriptName;
    const char* family;
};

TEST(FontCatalogTest, FindsInstalledMappedAndSystemFacesByPostScriptName) {
    const NamedFace faces[] = {
        {"LiberationSans", "Liberation Sans"},
        {"LiberationSerif-Bold", "Liberation Serif"},
        {"DejaVuSans", "DejaVu Sans"},
        {"ArialMT", "Arial"},
        {"Arial-BoldItalicMT", "Arial"},
        {"Helvetica", "Helvetica"},
        {"Helvetica-Oblique", "Helvetica"},
        {"TimesNewRomanPSMT", "Times New Roman"},
        {"Times-Roman", "Times"},
        {"CourierNewPSMT", "Courier New"},
        {"Menlo-Regular", "Menlo"},
        {".SFNS-Regular", ".AppleSystemUIFont"},
        {".SFNS-SemiboldItalic", ".AppleSystemUIFont"},
        {".SFNSMono-Bold", ".AppleSystemUIFontMonospaced"},
    };
    for (const NamedFace& face : faces) {
        SCOPED_TRACE(face.postScriptName);
        auto font = catalog().font(face.postScriptName, 13);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->fontName(), face.postScriptName);
        EXPECT_EQ(font->familyName(), face.family);
        EXPECT_EQ(font->pointSize(), 13);
    }
}

TEST(FontCatalogTest, NameThatIsNotInstalledFindsNothingInsteadOfASubstitute) {
    const char* absent[] = {"HelveticaNeue", "Georgia", "Verdana", "TrebuchetMS", "AvenirNext-Regular",
                            "SFMono-Regular", "SFProText-Regular", "liberationsans", "LIBERATIONSANS",
                            "Liberation Sans", "ArialMT ", ".SFNS-Nonsense", ".SFNS-", ".Unknown", "", "sans-serif"};
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(catalog().font(name, 12).has_value());
    }
}

TEST(FontCatalogTest, FamilyLookupMatchesExactlyAndReportsUnmappedFamiliesAbsent) {
    for (const char* family : {"Liberation Sans", "DejaVu Sans Mono", "Arial", "Helvetica", "Times New Roman",
                               "Courier New", "Menlo", ".AppleSystemUIFont", ".AppleSystemUIFontMonospaced"}) {
        SCOPED_TRACE(family);
        auto font = catalog().font(family, FaceRequest{}, 12);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->familyName(), family);
        EXPECT_FALSE(font->traits().bold);
        EXPECT_FALSE(font->traits().italic);
    }
    for (const char* family : {"Helvetica Neue", "Georgia", "Verdana", "Trebuchet MS", "Avenir Next", "SF Mono",
                               "SF Pro", "liberation sans", "LiberationSans", "monospace", "sans-serif", ""}) {
        SCOPED_TRACE(family);
        EXPECT_FALSE(catalog().font(family, FaceRequest{}, 12).has_value());
        EXPECT_TRUE(catalog().faces(family).empty());
    }
}

TEST(FontCatalogTest, MappedFamiliesDrawWithTheirDocumentedBackingFaces) {
    struct Mapping {
        const char* postScriptName;
        const char* backingPostScriptName;
    };
    const Mapping mappings[] = {
        {"ArialMT", "LiberationSans"},
        {"Helvetica-Bold", "LiberationSans-Bold"},
        {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
        {"CourierNewPSMT", "LiberationMono"},
        {"Menlo-Regular", "DejaVuSansMono"},
    };
    for (const Mapping& mapping : mappings) {
        SCOPED_TRACE(mapping.postScriptName);
        auto mapped = catalog().font(mapping.postScriptName, 12);
        auto backing = catalog().font(mapping.backingPostScriptName, 12);
        ASSERT_TRUE(mapped && backing);
        EXPECT_EQ(mapped->descriptor().path, backing->descriptor().path);
        EXPECT_FALSE(*mapped == *backing);  // different identities
    }
    EXPECT_EQ(FontCatalog::mappedBackingFamily("Arial"), "Liberation Sans");
    EXPECT_FALSE(FontCatalog::mappedBackingFamily("Georgia").has_value());
}

TEST(FontCatalogTest, SystemFacesUseDesignsDistinctFromEveryMappedFamily) {
    auto system = catalog().systemFont(12);
    auto mono = catalog().monospacedSystemFont(12);
    ASSERT_TRUE(system && mono);
    EXPECT_EQ(system->fontName(), ".SFNS-Regular");
    EXPECT_EQ(mono->fontName(), ".SFNSMono-Regular");
    EXPECT_TRUE(system->isSystemFace());
    EXPECT_TRUE(mono->traits().monospace);
    for (const char* family : {"Helvetica", "Arial", "Times New Roman", "Times", "Courier New", "Courier", "Menlo"}) {
        SCOPED_TRACE(family);
        auto mapped = catalog().font(family, FaceRequest{}, 12);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_NE(mapped->descriptor().path, system->descriptor().path);
        EXPECT_NE(mapped->descriptor().path, mono->descriptor().path);
    }
}

TEST(FontCatalogTest, SystemFontWeightsTakeTheNearestNamedWeight) {
    struct Case {
        FontWeight weight;
        bool italic;
        const char* name;
        bool bold;
    };
    const Case cases[] = {
        {FontWeight::regular(), false, ".SFNS-Regular", false},
        {FontWeight::semibold(), false, ".SFNS-Semibold", false},
        {FontWeight::bold(), false, ".SFNS-Bold", true},
        {FontWeight::light(), true, ".SFNS-LightItalic", false},
        {FontWeight{0.05}, false, ".SFNS-Regular", false},
        {FontWeight{0.6}, false, ".SFNS-Black", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = catalog().systemFont(12, c.weight, c.italic);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->traits().bold, c.bold);
        EXPECT_EQ(font->traits().italic, c.italic);
        // The same face again by its name.
        EXPECT_EQ(catalog().font(c.name, 12), font);
    }
    // Bold is drawn with a bold outline, not the regular one.
    EXPECT_NE(catalog().systemFont(12, FontWeight::bold())->descriptor().path,
              catalog().systemFont(12)->descriptor().path);
}

TEST(FontCatalogTest, FamilyAndTraitsChooseTheClosestFace) {
    struct Case {
        const char* family;
        FaceRequest request;
        const char* expected;
    };
    const Case cases[] = {
        {"Liberation Sans", {}, "LiberationSans"},
        {"Liberation Sans", {.bold = true}, "LiberationSans-Bold"},
        {"Liberation Sans", {.italic = true}, "LiberationSans-Italic"},
        {"Liberation Sans", {.bold = true, .italic = true}, "LiberationSans-BoldItalic"},
        {"Liberation Sans", {.weight = FontWeight::fromManagerWeight(5)}, "LiberationSans"},
        {"Liberation Sans", {.weight = FontWeight::fromManagerWeight(9)}, "LiberationSans-Bold"},
        {"Arial", {.bold = true}, "Arial-BoldMT"},
        {"Times New Roman", {.italic = true}, "TimesNewRomanPS-ItalicMT"},
        {"Menlo", {.bold = true, .italic = true}, "Menlo-BoldItalic"},
        {"JetBrains Mono", {.weight = FontWeight::semibold()}, "JetBrainsMono-SemiBold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto font = catalog().font(c.family, c.request, 12);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->fontName(), c.expected);
    }
}

TEST(FontCatalogTest, FontManagerConversionKeepsFamilyAndSize) {
    auto regular = catalog().font("ArialMT", 14);
    ASSERT_TRUE(regular.has_value());
    Font bold = catalog().convert(*regular, FontTraitChange::bold);
    EXPECT_EQ(bold.fontName(), "Arial-BoldMT");
    EXPECT_EQ(bold.pointSize(), 14);
    EXPECT_TRUE(bold.traits().bold);
    Font boldItalic = catalog().convert(bold, FontTraitChange::italic);
    EXPECT_EQ(boldItalic.fontName(), "Arial-BoldItalicMT");
    EXPECT_EQ(catalog().convert(boldItalic, FontTraitChange::unbold).fontName(), "Arial-ItalicMT");

    auto system = catalog().systemFont(11);
    EXPECT_EQ(catalog().convert(*system, FontTraitChange::bold).fontName(), ".SFNS-Bold");
    EXPECT_EQ(catalog().convert(*system, FontTraitChange::italic).fontName(), ".SFNS-RegularItalic");
}

TEST(FontCatalogTest, RejectsSizesThatAreNotPositiveNumbers) {
    const double sizes[] = {0, -3, std::nan(""), std::numeric_limits<double>::infinity()};
    auto font = catalog().font("LiberationSans", 12);
    ASSERT_TRUE(font.has_value());
    for (double size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(catalog().font("LiberationSans", size).has_value());
        EXPECT_FALSE(catalog().font("Liberation Sans", FaceRequest{}, size).has_value());
        EXPECT_FALSE(catalog().systemFont(size).has_value());
        EXPECT_FALSE(font->withSize(size).has_value());
    }
    EXPECT_EQ(font->withSize(30)->pointSize(), 30);
}

TEST(FontCatalogTest, FacesOfAFamilyListEveryStyle) {
    auto faces = catalog().faces("Arial");
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(faces[0].postScriptName, "Arial-BoldItalicMT");
    EXPECT_EQ(faces[3].postScriptName, "ArialMT");
    for (const auto& face : faces) EXPECT_EQ(face.familyName, "Arial");
    EXPECT_EQ(catalog().faces(".AppleSystemUIFont").size(), 18u);  // nine weights, upright and italic
}

}  // namespace
}  // namespace dravel::platform

namespace dravel::platform {
namespace {

// A toolkit asks fontconfig for the family a field names, generic or not;
// the catalog's match gives the same installed face.
TEST(FontCatalogTest, MatchedFontResolvesGenericFamiliesAsToolkitsDo) {
    FontCatalog catalog;
    const auto mono = catalog.matchedFont("Monospace", FaceRequest{}, 13);
    ASSERT_TRUE(mono);
    EXPECT_TRUE(mono->traits().monospace) << mono->fontName();
    EXPECT_FALSE(mono->fontName().starts_with("."));
    const auto serif = catalog.matchedFont("DejaVu Serif", FaceRequest{.weight = FontWeight::bold()}, 13);
    ASSERT_TRUE(serif);
    EXPECT_EQ(serif->familyName(), "DejaVu Serif");
    EXPECT_EQ(serif->fontName(), "DejaVuSerif-Bold");
    const auto missing = catalog.matchedFont("No Such Family Dravel", FaceRequest{}, 13);
    ASSERT_TRUE(missing) << "a missing family falls back as fontconfig's does";
    EXPECT_FALSE(missing->fontName().starts_with("."));
}

// On a real desktop the system faces are the desktop's interface and
// monospace fonts under their own names; no stand-in name is found.
TEST(FontCatalogTest, DesktopFacesReplaceTheStandInSystemFaces) {
    for (const auto& [interface, expected] : {std::pair{"DejaVu Serif", "DejaVu Serif"}, std::pair{"", ""}}) {
        SCOPED_TRACE(interface);
        FontCatalog catalog;
        catalog.useDesktopFaces(interface, "");
        const auto regular = catalog.systemFont(12);
        const auto bold = catalog.systemFont(12, FontWeight::bold());
        const auto mono = catalog.monospacedSystemFont(12);
        ASSERT_TRUE(regular && bold && mono);
        if (*expected) EXPECT_EQ(regular->familyName(), expected);
        for (const Font& f : {*regular, *bold, *mono}) EXPECT_FALSE(f.fontName().starts_with(".")) << f.fontName();
        EXPECT_TRUE(bold->traits().bold);
        EXPECT_TRUE(mono->traits().monospace);
        EXPECT_FALSE(catalog.font(".SFNS-Regular", 12));
        EXPECT_FALSE(catalog.font(".AppleSystemUIFont", FaceRequest{}, 12));
    }
}

}  // namespace
}  // namespace dravel::platform
