#include <gtest/gtest.h>

#include <cmath>

#include "Dravel/typeface/GhostFontResolver.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "tests/Dravel/typeface/TypefaceTestSupport.h"

namespace dravel {
namespace {

using platform::Font;
using P = GhostFontResolver::Provenance;
using R = GhostBaselinePolicy::HostRenderer;

constexpr const char* kSample = "Thanks for the quick reply";

using typeface_testing::named;
using typeface_testing::widthIn;

TEST(GhostFontResolverTest, ProvenanceRawValuesRoundTripAndClassify) {
    struct Case {
        P provenance;
        std::string_view raw;
        bool substitute;
        bool caretDerived;
    };
    const Case cases[] = {
        {P::hostFace, "host_face", false, false},
        {P::hostFamily, "host_family", false, false},
        {P::hostSizeMatchedFamily, "host_size_matched_family", true, false},
        {P::hostSizeScaledSystem, "host_size_scaled_system", true, false},
        {P::hostSizeSystem, "host_size_system", true, false},
        {P::caretDerived, "caret_derived", true, true},
        {P::caretDerivedCalibrated, "caret_derived_calibrated", true, true},
        {P::hostFaceScaled, "host_face_scaled", false, false},
        {P::pixelMatched, "pixel_matched", true, false},
        {P::hostRemembered, "host_remembered", true, false},
        {P::hostAdvanceFitted, "host_advance_fitted", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GhostFontResolver::rawValue(c.provenance), c.raw);
        EXPECT_EQ(GhostFontResolver::parseProvenance(c.raw), c.provenance);
        EXPECT_EQ(GhostFontResolver::isSubstituteFace(c.provenance), c.substitute) << c.raw;
        EXPECT_EQ(GhostFontResolver::isCaretDerived(c.provenance), c.caretDerived) << c.raw;
    }
    EXPECT_FALSE(GhostFontResolver::parseProvenance("hostFace"));
}

TEST(GhostFontResolverTest, FaceNamesAndFamilies) {
    const auto& catalog = platform::FontCatalog::shared();
    (void)catalog;
    const Font system = GhostFontResolver::systemFont(13);
    const Font mono = *platform::FontCatalog::shared().monospacedSystemFont(13);

    auto semibold = GhostFontResolver::fontNamed(".SFNS-SEMIBOLD", 13);
    ASSERT_TRUE(semibold);
    EXPECT_EQ(semibold->familyName(), system.familyName());
    EXPECT_EQ(semibold->traits().weight, platform::FontWeight::semibold());
    auto sfMono = GhostFontResolver::fontNamed("SFMono-Bold", 13);
    ASSERT_TRUE(sfMono);
    EXPECT_EQ(sfMono->familyName(), mono.familyName());
    EXPECT_EQ(GhostFontResolver::fontNamed("ArialMT", 13)->familyName(), "Arial");
    EXPECT_FALSE(GhostFontResolver::fontNamed("", 13));
    EXPECT_FALSE(GhostFontResolver::fontNamed("NoSuchFace-Regular", 13));

    EXPECT_EQ(GhostFontResolver::font("SF Mono", 13)->familyName(), mono.familyName());
    EXPECT_EQ(GhostFontResolver::font("UI-MONOSPACED", 13)->familyName(), mono.familyName());
    EXPECT_EQ(GhostFontResolver::font("System Font", 13)->familyName(), system.familyName());
    EXPECT_EQ(GhostFontResolver::font("Times New Roman", 13)->familyName(), "Times New Roman");
    EXPECT_FALSE(GhostFontResolver::font("", 13));
    EXPECT_FALSE(GhostFontResolver::font("No Such Family", 13));

    struct WeightCase {
        std::string_view name;
        platform::FontWeight weight;
    };
    for (const auto& c : {WeightCase{".SFNS-Semibold", platform::FontWeight::semibold()},
                          WeightCase{"X-BoldItalic", platform::FontWeight::bold()},
                          WeightCase{"x-medium", platform::FontWeight::medium()},
                          WeightCase{"X-ExtraLight", platform::FontWeight::light()},
                          WeightCase{"X-Regular", platform::FontWeight::regular()}}) {
        EXPECT_EQ(GhostFontResolver::weight(c.name), c.weight) << c.name;
    }
}

TEST(GhostFontResolverTest, ReportedSizeIsTrustedOnlyInRangeAndForAPlausibleCaret) {
    struct Case {
        std::optional<double> size;
        double caret;
        bool trusted;
    };
    const Font arial = named("ArialMT", 12);
    const double tall = 2.2 * (arial.ascender() - arial.descender());
    const Case cases[] = {
        {13, 0, true}, {6, 0, true}, {96, 0, true}, {5.5, 0, false}, {97, 0, false}, {std::nullopt, 0, false},
        {12, tall - 0.5, true}, {12, tall + 0.5, false}, {12, 40, false},
    };
    for (const auto& c : cases) {
        ResolvedFieldStyle style{"ArialMT", std::nullopt, c.size, std::nullopt};
        GhostFontResolver::Input input{.style = &style, .caretBoxHeight = c.caret};
        EXPECT_EQ(GhostFontResolver::trustedReportedPointSize(input).has_value(), c.trusted)
            << c.size.value_or(-1) << " caret " << c.caret;
    }
}

struct ResolveCase {
    std::string label;
    std::optional<std::string> fontName;
    std::optional<std::string> family;
    std::optional<double> size;
    // Face and size the host drew the sample in (none: no sample).
    std::optional<std::string> sampleFace;
    double sampleSize = 0;
    P provenance;
    std::string expectedFamily;  // "" : the system family
    double expectedSize;
};

class GhostFontResolutionTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(GhostFontResolutionTest, ResolvesByTheDecisionOrder) {
    const auto& c = GetParam();
    ResolvedFieldStyle style{c.fontName, c.family, c.size, std::nullopt};
    HostTextMetrics metrics;
    if (c.sampleFace) {
        metrics.sampleText = kSample;
        metrics.sampleWidth = widthIn(kSample, named(*c.sampleFace, c.sampleSize));
    }
    GhostFontResolver::Input input{.style = &style, .hostMetrics = &metrics, .caretBoxHeight = 0};
    const auto r = GhostFontResolver::resolve(input);
    EXPECT_EQ(r.provenance, c.provenance) << GhostFontResolver::rawValue(r.provenance);
    const std::string family = c.expectedFamily.empty() ? GhostFontResolver::systemFont(12).familyName() : c.expectedFamily;
    EXPECT_EQ(r.font.familyName(), family);
    EXPECT_NEAR(r.font.pointSize(), c.expectedSize, 0.15);
    if (c.sampleFace) {
        EXPECT_NEAR(r.widthAgreement, 1, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GhostFontResolutionTest,
    ::testing::Values(
        ResolveCase{"face", "ArialMT", std::nullopt, 13, std::nullopt, 0, P::hostFace, "Arial", 13},
        ResolveCase{"faceAgrees", "ArialMT", std::nullopt, 13, "ArialMT", 13, P::hostFace, "Arial", 13},
        ResolveCase{"faceDrawnLarger", "ArialMT", std::nullopt, 13, "ArialMT", 14, P::hostFaceScaled, "Arial", 14},
        ResolveCase{"family", std::nullopt, "Times New Roman", 14, std::nullopt, 0, P::hostFamily, "Times New Roman", 14},
        ResolveCase{"missingFamily", std::nullopt, "No Such Family", 14, std::nullopt, 0, P::hostSizeSystem, "", 14},
        ResolveCase{"missingFace", "NoSuchFace", std::nullopt, 13, std::nullopt, 0, P::hostSizeSystem, "", 13},
        ResolveCase{"missingFaceSampled", "NoSuchFace", std::nullopt, 13, ".SFNS-Regular", 14,
                    P::hostSizeScaledSystem, "", 14},
        ResolveCase{"sizeOnlyMatchesFamily", std::nullopt, std::nullopt, 13, "TimesNewRomanPSMT", 13,
                    P::hostSizeMatchedFamily, "Times New Roman", 13},
        ResolveCase{"sizeOnlySystem", std::nullopt, std::nullopt, 13, ".SFNS-Regular", 13, P::hostSizeSystem, "", 13},
        ResolveCase{"sizeOnlyNoSample", std::nullopt, std::nullopt, 13, std::nullopt, 0, P::hostSizeSystem, "", 13}),
    [](const auto& p) { return p.param.label; });

// A GTK field lays its text out with whole-pixel advances: 11 points of
// DejaVu Sans Mono (14.67 px, 8.8 px an advance) take 9 px a letter. That
// width is no reason to draw the ghost larger than the field's letters; a
// sample drawn in a larger size still is.
TEST(GhostFontResolverTest, AFieldsWholePixelAdvancesKeepItsReportedSize) {
    const double size = 11 * 96.0 / 72;
    const auto mono = platform::FontCatalog::shared().matchedFont("Monospace", {}, size);
    ASSERT_TRUE(mono && mono->traits().monospace);
    const std::string name = mono->fontName();
    const std::string text = "The weather is";
    const double whole = GhostFontResolver::wholePixelWidth(text, *mono);
    ASSERT_GT(std::fabs(whole / widthIn(text, *mono) - 1), 0.015) << "the rounding must matter for this test";

    ResolvedFieldStyle style{name, std::nullopt, size, std::nullopt};
    HostTextMetrics metrics;
    metrics.sampleText = text;
    metrics.sampleWidth = whole;
    GhostFontResolver::Input input{.style = &style, .hostMetrics = &metrics, .caretBoxHeight = 18};
    auto r = GhostFontResolver::resolve(input);
    EXPECT_EQ(r.provenance, P::hostFace) << GhostFontResolver::rawValue(r.provenance);
    EXPECT_DOUBLE_EQ(r.font.pointSize(), size);

    metrics.sampleWidth = widthIn(text, named(name, size * 1.1));
    r = GhostFontResolver::resolve(input);
    EXPECT_EQ(r.provenance, P::hostFaceScaled) << GhostFontResolver::rawValue(r.provenance);
    EXPECT_NEAR(r.font.pointSize(), size * 1.1, 0.3);
}

TEST(GhostFontResolverTest, CaretDerivedSizeFillsTheCaretBox) {
    for (double caret : {0.0, 17.0, 24.0}) {
        GhostFontResolver::Input input{.caretBoxHeight = caret};
        const auto r = GhostFontResolver::resolve(input);
        EXPECT_EQ(r.provenance, P::caretDerived);
        const double box = caret > 0 ? caret : 17;
        EXPECT_NEAR(r.font.defaultLineHeight(), box, 1.0) << caret;
        EXPECT_DOUBLE_EQ(std::fmod(r.font.pointSize() * 2, 1), 0) << "half points";
    }
    // A sample within 15 % of the derived size calibrates it.
    const Font derived = GhostFontResolver::resolve({.caretBoxHeight = 17}).font;
    HostTextMetrics metrics{.sampleText = kSample,
                            .sampleWidth = widthIn(kSample, GhostFontResolver::resizedFont(derived, derived.pointSize() * 1.08))};
    const auto calibrated = GhostFontResolver::resolve({.hostMetrics = &metrics, .caretBoxHeight = 17});
    EXPECT_EQ(calibrated.provenance, P::caretDerivedCalibrated);
    EXPECT_NEAR(calibrated.font.pointSize(), derived.pointSize() * 1.08, 0.15);
    // One far off is not believed.
    metrics.sampleWidth = widthIn(kSample, derived) * 1.5;
    EXPECT_EQ(GhostFontResolver::resolve({.hostMetrics = &metrics, .caretBoxHeight = 17}).provenance, P::caretDerived);
}

TEST(GhostFontResolverTest, FittingStopsOnNothingToMeasureAndNearEnough) {
    const Font arial = named("ArialMT", 13);
    EXPECT_EQ(GhostFontResolver::fittingFont(arial, "", 100), arial);
    EXPECT_EQ(GhostFontResolver::fittingFont(arial, kSample, widthIn(kSample, arial) * 1.002), arial);
    // A ratio of 0.5 moves at most by 0.7 per round.
    const Font halved = GhostFontResolver::fittingFont(arial, kSample, widthIn(kSample, arial) * 0.5);
    EXPECT_GE(halved.pointSize(), 13 * 0.7 * 0.7 * 0.7 - 0.01);
    EXPECT_LT(halved.pointSize(), 13 * 0.7 + 0.01);
}

TEST(GhostFontResolverTest, CaretPredictionOnlyNearTheObservedCaret) {
    const Font arial = named("ArialMT", 13);
    const double w = widthIn("Hello there", arial);
    EXPECT_NEAR(*GhostFontResolver::predictedCaretX(100, "Hello there", arial, 100 + w + 1.2, false), 100 + w, 1e-9);
    EXPECT_FALSE(GhostFontResolver::predictedCaretX(100, "Hello there", arial, 100 + w + 1.6, false));
    EXPECT_FALSE(GhostFontResolver::predictedCaretX(100, "Hello there", arial, 100 + w, true));
    EXPECT_FALSE(GhostFontResolver::predictedCaretX(100, "", arial, 100, false));
}

TEST(GhostBaselinePolicyTest, WebEngineAddsAscentOnlyForTheClassicFamilies) {
    // Times and Times New Roman share outlines here; only "Times" gets the
    // extra ascent.
    const Font times = *GhostFontResolver::font("Times", 16);
    const Font tnr = *GhostFontResolver::font("Times New Roman", 16);
    ASSERT_EQ(times.familyName(), "Times");
    const double a = std::round(times.ascender());
    const double d = std::round(-times.descender());
    const double extra = std::floor((a + d) * 15 / 100);
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(times, R::webEngine, extra + a + d), extra + a);
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(tnr, R::webEngine, a + d), a);
    // No rounding explains the box: the rounded box is centred.
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(tnr, R::webEngine, a + d + 5), a + 2.5);
    // Text system: the default offset, or kept off the bottom in a taller box.
    const double lh = tnr.defaultLineHeight();
    const double off = tnr.defaultBaselineOffset();
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(tnr, R::textKit, lh + 0.5), off);
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(tnr, R::textKit, lh + 6), off + 6);
    EXPECT_DOUBLE_EQ(GhostBaselinePolicy::baselineOffset(tnr, R::textKit, lh - 6), off);
}

TEST(GhostFontResolverTest, BoldAndItalicBuilders) {
    const Font arial = named("ArialMT", 13);
    EXPECT_TRUE(GhostFontResolver::boldFont(arial).traits().bold);
    EXPECT_EQ(GhostFontResolver::boldFont(arial).familyName(), "Arial");
    const Font italic = GhostFontResolver::italicFont(arial);
    EXPECT_TRUE(italic.traits().italic);
    EXPECT_EQ(italic.familyName(), "Arial");
}

}  // namespace
}  // namespace dravel
