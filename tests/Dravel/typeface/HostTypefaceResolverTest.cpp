#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/typeface/HostTypefaceResolver.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/Dravel/typeface/TypefaceTestSupport.h"

namespace dravel {
namespace {

using platform::Font;
using platform::Rect;
using P = GhostFontResolver::Provenance;
using R = GhostBaselinePolicy::HostRenderer;

class RecordingHandler final : public platform::BasicLogHandler {
public:
    RecordingHandler() : BasicLogHandler(platform::LogLevel::trace) {}
    void log(const platform::LogRecord& record) override { records->push_back(record); }
    std::shared_ptr<platform::LogHandler> clone() const override { return std::make_shared<RecordingHandler>(*this); }
    std::shared_ptr<std::vector<platform::LogRecord>> records = std::make_shared<std::vector<platform::LogRecord>>();
};

using typeface_testing::named;
using typeface_testing::widthIn;

struct Resolver {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    HostFontRegistry* fontRegistry = nullptr;
    int bundleLookups = 0;
    std::unique_ptr<HostTypefaceResolver> resolver;

    explicit Resolver(HostBaselineCalibrator* calibrator = nullptr, HostFontRegistry* registry = nullptr) {
        make(calibrator, registry);
    }
    void make(HostBaselineCalibrator* calibrator = nullptr, HostFontRegistry* registry = nullptr) {
        resolver.reset();
        resolver = std::make_unique<HostTypefaceResolver>(
            HostTypefaceResolver::Dependencies{
                .suggestionSettings = settings,
                .baselineCalibrator = calibrator,
                .faceMemoryDefaults = &defaults,
                .runLoop = loop,
                .hostFontRegistry = registry,
                .hostBundleURL = [this](const std::string&) -> std::optional<std::filesystem::path> {
                    ++bundleLookups;
                    return std::filesystem::temp_directory_path() / "dravel-no-such-host.app";
                },
                .runningBundleLocator = [](const std::string&) { return std::optional<std::filesystem::path>(); }},
            platform::Logger("com.dravel.suggestion", log));
    }
    int count(std::string_view message) const {
        int n = 0;
        for (const auto& r : *log->records) n += r.message == message;
        return n;
    }
};

struct Field {
    std::optional<ResolvedFieldStyle> style;
    std::optional<HostTextMetrics> metrics;
    Rect caret = Rect(200, 500, 2, 0);
    CaretGeometryQuality quality = CaretGeometryQuality::exact;
    std::optional<std::string> bundle = std::string("com.example.editor");
    std::optional<std::string> url;
    bool web = false;
    std::uint64_t key = 7;

    HostTypefaceResolver::FieldGeometry geometry() const {
        HostTypefaceResolver::FieldGeometry g;
        g.caretRect = caret;
        g.caretQuality = quality;
        if (bundle) g.bundleIdentifier = *bundle;
        if (url) g.focusedURLString = *url;
        g.focusedInputIdentityKey = key;
        g.isWebContentField = web;
        g.resolvedFieldStyle = style ? &*style : nullptr;
        g.hostTextMetrics = metrics ? &*metrics : nullptr;
        return g;
    }
};

// ---- Font choice: multiplier and size limits --------------------------------

struct SizeCase {
    std::string label;
    double multiplier;
    bool matchesHost;
    double floor;
    double ceiling;
    double reported;
    double expected;
};

class HostTypefaceResolverSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HostTypefaceResolverSizeTest, MultiplierThenLimits) {
    const auto& c = GetParam();
    Resolver r;
    r.settings.setMatchesHostTextSize(c.matchesHost);
    r.settings.setGhostFontSizeCeiling(c.ceiling);
    r.settings.setGhostFontSizeFloor(c.floor);
    r.settings.setGhostTextSizeMultiplier(c.multiplier);
    Field f;
    f.style = ResolvedFieldStyle{"ArialMT", std::nullopt, c.reported, std::nullopt};
    const auto result = r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(result.font.familyName(), "Arial");
    EXPECT_EQ(result.provenance, P::hostFace);
    EXPECT_NEAR(result.font.pointSize(), c.expected, 1e-9);
    EXPECT_DOUBLE_EQ(r.resolver->sizeMultiplier(), c.matchesHost ? 1.0 : c.multiplier);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostTypefaceResolverSizeTest,
    ::testing::Values(SizeCase{"growsToTheCap", 1.3, false, 9, 96, 80, 96},
                      SizeCase{"shrinksThenNineMinimum", 0.7, false, 9, 96, 10, 9},
                      SizeCase{"nearOneIsUnscaled", 1.0005, false, 9, 96, 13, 13},
                      SizeCase{"scaled", 1.2, false, 9, 96, 13, 15.6},
                      SizeCase{"matchingIgnoresMultiplierAndLimits", 1.2, true, 20, 16, 13, 13},
                      SizeCase{"matchingKeepsNineMinimum", 1.0, true, 9, 96, 7, 9},
                      SizeCase{"ceiling", 1.0, false, 11, 48, 60, 48},
                      SizeCase{"floorAtOrBelow", 1.0, false, 11, 48, 8, 11},
                      SizeCase{"aboveFloor", 1.0, false, 11, 48, 12, 12}),
    [](const auto& p) { return p.param.label; });

TEST(HostTypefaceResolverTest, HostPointSizeOnlyWhenMatchingTheHost) {
    Resolver r;
    Field f;
    f.style = ResolvedFieldStyle{std::nullopt, std::nullopt, 14.0, std::nullopt};
    EXPECT_FALSE(r.resolver->hostPointSize(f.geometry()));
    r.settings.setMatchesHostTextSize(true);
    EXPECT_EQ(r.resolver->hostPointSize(f.geometry()), 14.0);
    f.style.reset();
    EXPECT_FALSE(r.resolver->hostPointSize(f.geometry()));
}

// ---- Line pitch --------------------------------------------------------------

TEST(HostTypefaceResolverTest, LinePitchFromHostCaretOrMemory) {
    Resolver r;
    Field plain;
    plain.caret = Rect(200, 500, 2, 18);
    plain.metrics = HostTextMetrics{};
    plain.metrics->linePitch = 17;
    EXPECT_EQ(r.resolver->linePitch(plain.geometry(), 13), 17.0);
    EXPECT_FALSE(r.defaults.contains(HostFaceMemory::defaultsKey)) << "non-web fields remember nothing";
    plain.metrics->linePitch = 60;  // implausible for 13 pt
    EXPECT_EQ(r.resolver->linePitch(plain.geometry(), 13), 18.0);
    plain.metrics.reset();
    EXPECT_EQ(r.resolver->linePitch(plain.geometry(), 13), 18.0);
    plain.quality = CaretGeometryQuality::estimated;
    EXPECT_FALSE(r.resolver->linePitch(plain.geometry(), 13));

    for (double remembered : {19.0, 18.0}) {
        Resolver w;
        Field web;
        web.web = true;
        web.caret = Rect(200, 500, 2, 16);
        web.metrics = HostTextMetrics{};
        web.metrics->linePitch = remembered;
        EXPECT_EQ(w.resolver->linePitch(web.geometry(), 13), remembered);
        EXPECT_TRUE(w.defaults.contains(HostFaceMemory::defaultsKey)) << "the host pitch is remembered and persisted";
        web.metrics->linePitch = 20;
        web.metrics->linePitchIsFromParagraphBox = true;
        EXPECT_EQ(w.resolver->linePitch(web.geometry(), 13), remembered == 19 ? 19.0 : 20.0);
        // Without a host pitch the remembered one stands in for the caret.
        web.metrics.reset();
        EXPECT_EQ(w.resolver->linePitch(web.geometry(), 13), remembered);
    }
}

// ---- Typeface evidence -------------------------------------------------------

TEST(HostTypefaceResolverTest, HostOwnFaceLeavesNoEvidence) {
    Resolver r;
    Field f;
    f.style = ResolvedFieldStyle{"ArialMT", std::nullopt, 13.0, std::nullopt};
    f.metrics = HostTextMetrics{.sampleText = "Hello there friends", .sampleWidth = widthIn("Hello there friends", named("ArialMT", 13))};
    EXPECT_EQ(r.resolver->resolveFont(f.geometry(), R::textKit).provenance, P::hostFace);
    EXPECT_TRUE(r.resolver->typefaceEvidence().empty());
    EXPECT_TRUE(r.resolver->unavailableNamedFaceFields().empty());
}

TEST(HostTypefaceResolverTest, CaretDerivedFontIsKeptButItsSamplesAreRecorded) {
    Resolver r;
    Field f;
    f.caret = Rect(200, 500, 2, 17);
    const Font derived = r.resolver->resolveFont(f.geometry(), R::textKit).font;
    const std::string sample = "A sample long enough to adopt";
    f.metrics = HostTextMetrics{.sampleText = sample, .sampleWidth = widthIn(sample, derived)};
    const auto result = r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_TRUE(GhostFontResolver::isCaretDerived(result.provenance));
    ASSERT_TRUE(r.resolver->typefaceEvidence().contains(7));
    const auto& evidence = r.resolver->typefaceEvidence().at(7);
    EXPECT_EQ(evidence.samples.size(), 1u);
    ASSERT_NE(evidence.scalingSample(), nullptr);
    EXPECT_EQ(evidence.scalingSample()->text, sample);
    EXPECT_EQ(r.count("Width sample adopted"), 1);
    r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(r.count("Width sample adopted"), 1) << "the same sample is not logged again";
}

TEST(HostTypefaceResolverTest, FirstSampleDecidesNothingAndLaterSamplesKeepTheMatchedFamily) {
    Resolver r;
    r.settings.setMatchesHostTextSize(true);
    r.settings.setGhostTextSizeMultiplier(1.2);
    const Font host = named("TimesNewRomanPSMT", 13);
    Field f;
    f.style = ResolvedFieldStyle{std::nullopt, std::nullopt, 13.0, std::nullopt};
    // A sample too short to tell the families apart: the size match keeps
    // the system font, and one sample decides nothing.
    const std::string first = "ill";
    f.metrics = HostTextMetrics{.sampleText = first, .sampleWidth = widthIn(first, GhostFontResolver::systemFont(13))};
    const auto one = r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(one.provenance, P::hostSizeSystem);
    EXPECT_EQ(r.resolver->typefaceEvidence().at(7).samples.size(), 1u);
    EXPECT_EQ(r.count("Typeface evidence"), 1);

    for (const std::string text : {"Quarterly numbers look good", "Meet me at the station at noon"}) {
        f.metrics = HostTextMetrics{.sampleText = text, .sampleWidth = widthIn(text, host)};
        r.resolver->resolveFont(f.geometry(), R::textKit);
    }
    // The size match finds Times New Roman and the evidence, now holding
    // every sample, does not overturn it.
    const auto result = r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(r.resolver->typefaceEvidence().at(7).samples.size(), 3u);
    EXPECT_EQ(result.provenance, P::hostSizeMatchedFamily);
    EXPECT_EQ(result.font.familyName(), "Times New Roman");
    EXPECT_NEAR(result.font.pointSize(), 13, 1e-9) << "matching the host ignores the multiplier";
}

// A field that names a face this machine lacks, with a sample of its text
// as wide as Arial draws it.
Field fieldNamingAMissingFace() {
    Field f;
    f.style = ResolvedFieldStyle{"NoSuchFace-Regular", std::nullopt, 13.0, std::nullopt};
    const std::string sample = "A sample long enough to adopt";
    f.metrics = HostTextMetrics{.sampleText = sample, .sampleWidth = widthIn(sample, named("ArialMT", 13))};
    return f;
}

TEST(HostTypefaceResolverTest, UnusableNamedFaceFallsBackToTheSystemFontForGood) {
    Resolver r;
    Field f = fieldNamingAMissingFace();
    const auto result = r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_TRUE(r.resolver->unavailableNamedFaceFields().contains(7));
    EXPECT_EQ(result.provenance, P::hostSizeScaledSystem);
    EXPECT_EQ(result.font.familyName(), GhostFontResolver::systemFont(13).familyName());
    EXPECT_NEAR(result.widthAgreement, 1, 0.02);
}

// Every focus of a field has a key of its own, so records of fields left
// behind would pile up for as long as the program runs: only the most
// recently resolved fields keep theirs, and a field in use keeps its own
// however many others come and go.
TEST(HostTypefaceResolverTest, OnlyTheMostRecentFieldsKeepTheirRecords) {
    Resolver r;
    Field f = fieldNamingAMissingFace();
    const std::uint64_t kept = 1;
    const auto limit = static_cast<std::uint64_t>(HostTypefaceResolver::kRememberedFields);
    for (std::uint64_t key = 100; key < 100 + 3 * limit; ++key) {
        f.key = key;
        r.resolver->resolveFont(f.geometry(), R::textKit);
        f.key = kept;  // the field the user keeps coming back to
        r.resolver->resolveFont(f.geometry(), R::textKit);
    }
    EXPECT_EQ(r.resolver->typefaceEvidence().size(), limit);
    EXPECT_EQ(r.resolver->unavailableNamedFaceFields().size(), limit);
    EXPECT_TRUE(r.resolver->typefaceEvidence().contains(kept));
    EXPECT_TRUE(r.resolver->unavailableNamedFaceFields().contains(kept));
    EXPECT_EQ(r.resolver->typefaceEvidence().at(kept).samples.size(), 1u) << "a sample seen again adds nothing";
    EXPECT_TRUE(r.resolver->typefaceEvidence().contains(100 + 3 * limit - 1));
    EXPECT_FALSE(r.resolver->typefaceEvidence().contains(100));
}

// A tab is as wide as the way to the next tab stop: a sample holding one
// scales nothing, is never adopted, and leaves nothing in the face memory.
// The same sample without the tab is adopted and remembered.
TEST(HostTypefaceResolverTest, WidthSampleWithATabIsRefusedAndNotStored) {
    for (const bool tab : {true, false}) {
        SCOPED_TRACE(tab ? "with a tab" : "without");
        Resolver r;
        Field f;
        f.caret = Rect(200, 500, 2, 17);
        f.style = ResolvedFieldStyle{std::nullopt, std::nullopt, 13.0, std::nullopt};
        const std::string sample = tab ? "Kill test \txyz" : "Kill test of xyz";
        // Drawn far wider than the system font at 13 points draws it.
        f.metrics = HostTextMetrics{.sampleText = sample, .sampleWidth = 1.3 * widthIn(sample, GhostFontResolver::systemFont(13))};
        const auto result = r.resolver->resolveFont(f.geometry(), R::textKit);
        const auto evidence = r.resolver->typefaceEvidence().find(7);
        if (tab) {
            EXPECT_EQ(result.provenance, P::hostSizeSystem);
            EXPECT_NEAR(result.font.pointSize(), 13, 1e-9);
            EXPECT_TRUE(evidence == r.resolver->typefaceEvidence().end() || evidence->second.scalingSample() == nullptr);
            EXPECT_EQ(r.count("Width sample adopted"), 0);
            EXPECT_FALSE(r.defaults.contains(HostFaceMemory::defaultsKey));
        } else {
            EXPECT_EQ(result.provenance, P::hostSizeScaledSystem);
            EXPECT_GT(result.font.pointSize(), 15);
            EXPECT_TRUE(r.defaults.contains(HostFaceMemory::defaultsKey));
        }
    }
}

// ---- Advance captures --------------------------------------------------------

struct CaptureLine {
    static constexpr const char* sentence =
        "Dear team the quarterly report shows steady growth across every region this year";
    Font host;
    Font reference;
    double runMinX = 100;

    HostTypefaceResolver::CaptureMeasurement measurement(std::string_view prefix) const {
        const double x = runMinX + widthIn(prefix, host);
        return {.caretRect = Rect(x, 500, 1, 16), .lineRect = Rect(runMinX, 500, x - runMinX, 16), .lineIndex = 0};
    }
    HostTypefaceResolver::CaptureRequest request(std::string_view prefix, std::uint64_t key = 7) const {
        return {.focusedInputIdentityKey = key,
                .runFrame = Rect(runMinX, 495, 600, 26),
                .paragraphTextBeforeCaret = prefix,
                .font = reference,
                .recordsAdvance = true,
                .caretIsMidLine = false,
                .advanceFitMinimumSpan = 150,
                .advanceFitMaximumShrink = 0.06};
    }
};

TEST(HostTypefaceResolverTest, CapturesThatDoNotQualifyAreIgnored) {
    Resolver r;
    const CaptureLine line{named("ArialMT", 15.5), named("ArialMT", 15)};
    struct Case {
        std::string label;
        std::string text;
        bool records = true;
        bool midLine = false;
        int lineIndex = 0;
        bool font = true;
    };
    for (const auto& c : {Case{"trailingSpace", "Dear team "}, Case{"lineBreak", "Dear\nteam"},
                          Case{"midLine", "Dear team", true, true}, Case{"secondLine", "Dear team", true, false, 1},
                          Case{"noFont", "Dear team", true, false, 0, false}, Case{"notRecording", "Dear team", false},
                          Case{"empty", ""}}) {
        auto m = line.measurement(c.text);
        m.lineIndex = c.lineIndex;
        auto q = line.request(c.text);
        q.recordsAdvance = c.records;
        q.caretIsMidLine = c.midLine;
        if (!c.font) q.font.reset();
        r.resolver->recordAdvanceCapture(m, q);
        EXPECT_TRUE(r.resolver->hostAdvanceFits().empty()) << c.label;
    }
}

TEST(HostTypefaceResolverTest, AdvanceFitSizesTheGhostOnAWebPageWithoutAReportedSize) {
    Resolver r;
    const CaptureLine line{named("ArialMT", 15.5), named("ArialMT", 15)};
    const std::string_view sentence = CaptureLine::sentence;
    for (std::size_t end = 8; end <= sentence.size(); end += 6) {
        std::string_view prefix = sentence.substr(0, end);
        while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
        r.resolver->recordAdvanceCapture(line.measurement(prefix), line.request(prefix));
    }
    ASSERT_TRUE(r.resolver->hostAdvanceFits().contains(7));
    const auto& fit = r.resolver->hostAdvanceFits().at(7);
    ASSERT_TRUE(fit.adoption);
    EXPECT_NEAR(fit.adoption->fit.pointSize, 15.5, 0.1);
    EXPECT_GE(r.count("Host advance fit adopted"), 1);
    EXPECT_LE(r.count("Host advance fit adopted"), 3);

    // The web field's style names the face but no size: the caret-derived
    // Arial takes the fitted size.
    Field f;
    f.web = true;
    f.caret = Rect(200, 500, 2, 18);
    f.style = ResolvedFieldStyle{"ArialMT", std::nullopt, std::nullopt, std::nullopt};
    const auto result = r.resolver->resolveFont(f.geometry(), R::webEngine);
    EXPECT_EQ(result.provenance, P::hostAdvanceFitted);
    EXPECT_NEAR(result.font.pointSize(), fit.adoption->fit.pointSize, 1e-9);
    r.settings.setMatchesHostTextSize(true);
    EXPECT_NEAR(*r.resolver->hostPointSize(f.geometry()), fit.adoption->fit.pointSize, 1e-9);
    // Not for a field that reports its size.
    f.style->fontPointSize = 14;
    EXPECT_NE(r.resolver->resolveFont(f.geometry(), R::webEngine).provenance, P::hostAdvanceFitted);
}

// ---- Face memory -------------------------------------------------------------

TEST(HostTypefaceResolverTest, AdvanceMeasuredFaceIsRememberedAndRecalledByTheNextResolver) {
    Resolver r;
    // No style at all: the ghost is the caret-derived system font, and the
    // captures were taken with it.
    const Font system = GhostFontResolver::systemFont(15);
    const CaptureLine line{GhostFontResolver::resizedFont(system, 15.5), system};
    const std::string_view sentence = CaptureLine::sentence;
    for (std::size_t end = 8; end <= sentence.size(); end += 6) {
        std::string_view prefix = sentence.substr(0, end);
        while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
        r.resolver->recordAdvanceCapture(line.measurement(prefix), line.request(prefix));
    }
    Field web;
    web.web = true;
    web.caret = Rect(200, 500, 2, 18);
    const auto fitted = r.resolver->resolveFont(web.geometry(), R::webEngine);
    ASSERT_EQ(fitted.provenance, P::hostAdvanceFitted);
    EXPECT_NEAR(fitted.font.pointSize(), 15.5, 0.1);
    ASSERT_TRUE(r.defaults.contains(HostFaceMemory::defaultsKey));

    // A new resolver reads the memory back: the web field gets the measured
    // size without any capture, a plain field of the same host and caret
    // gets the remembered face.
    r.make();
    EXPECT_TRUE(r.resolver->hostAdvanceFits().empty());
    const auto recalled = r.resolver->resolveFont(web.geometry(), R::webEngine);
    EXPECT_EQ(recalled.provenance, P::hostAdvanceFitted);
    EXPECT_NEAR(recalled.font.pointSize(), fitted.font.pointSize(), 1e-9);
    r.settings.setMatchesHostTextSize(true);
    EXPECT_NEAR(*r.resolver->hostPointSize(web.geometry()), fitted.font.pointSize(), 1e-9);
    r.settings.setMatchesHostTextSize(false);
    Field plain = web;
    plain.web = false;
    const auto remembered = r.resolver->resolveFont(plain.geometry(), R::textKit);
    EXPECT_EQ(remembered.provenance, P::hostRemembered);
    EXPECT_NEAR(remembered.font.pointSize(), fitted.font.pointSize(), 1e-9);
    // A field whose style names a family neither recalls nor remembers.
    plain.style = ResolvedFieldStyle{std::nullopt, "Times New Roman", std::nullopt, std::nullopt};
    EXPECT_NE(r.resolver->resolveFont(plain.geometry(), R::textKit).provenance, P::hostRemembered);
}

// ---- Host font registration --------------------------------------------------

TEST(HostTypefaceResolverTest, MissingOfficeFaceIsRequestedOncePerHostAndFace) {
    Resolver r;
    const platform::Logger focusLog("com.dravel.focus", std::make_shared<platform::NoOpLogHandler>());
    HostFontRegistry registry(r.loop, focusLog, std::make_shared<const SealedBundleSignature>());
    r.make(nullptr, &registry);
    std::vector<std::string> registered;
    r.resolver->onHostFontRegistered = [&](const std::string& name) { registered.push_back(name); };
    Field f;
    f.bundle = "com.microsoft.Word";
    f.style = ResolvedFieldStyle{"AptosOffice-Regular", std::nullopt, 12.0, std::nullopt};
    r.resolver->resolveFont(f.geometry(), R::textKit);
    r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(r.bundleLookups, 1);
    EXPECT_TRUE(r.resolver->requestedHostFonts().contains("com.microsoft.Word|AptosOffice-Regular"));
    registry.waitUntilIdle();
    r.loop.drain();
    EXPECT_TRUE(registered.empty()) << "an untrusted bundle registers nothing";
    // Another host is not one whose fonts may be registered.
    f.bundle = "com.example.editor";
    r.resolver->resolveFont(f.geometry(), R::textKit);
    EXPECT_EQ(r.bundleLookups, 1);
    r.resolver.reset();
}

}  // namespace
}  // namespace dravel
