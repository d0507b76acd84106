#include "Dravel/focus/FieldStyleCache.h"
#include "Dravel/focus/HostTextMetricsCache.h"
#include "Dravel/focus/HostTextMetricsProbe.h"
#include "Dravel/focus/LineEdgeLookup.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/runloop/Clock.h"
#include "tests/Dravel/focus/ScriptedAccessibility.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using platform::AXAttributeValue;
using testing_support::ScriptedAccessibility;

long numberParameter(const AXAttributeValue& p) {
    const auto* n = p.get<platform::AXNumber>();
    return n ? static_cast<long>(n->value) : -1;
}

class ScriptedHostTest : public ::testing::Test {
protected:
    ScriptedHostTest() : coordinates(screens), geometry(coordinates, fonts, clock) {}
    AXUIElement element() { return AXUIElement(api, api.element()); }

    testing_support::NoScreens screens;
    platform::ManualClock clock;
    FixedAdvanceFontMetrics fonts;
    ScriptedAccessibility api;
    ScreenCoordinates coordinates;
    AXTextGeometryResolver geometry;
};

// ---- line edges

TEST(ParagraphKeyTest, KeysFromTheWindow) {
    EXPECT_EQ(paragraphKey("abc\ndef", 6, 106), (ParagraphKey{"p104", 104, true}));
    EXPECT_EQ(paragraphKey("abcdefg", 3, 3), (ParagraphKey{"p0", 0, true}));
    EXPECT_EQ(paragraphKey("abcdefg", 3, 5003), (ParagraphKey{"u1", 0, false}));
    EXPECT_EQ(paragraphKey("a\u2029\U0001F600b", 4, 14), (ParagraphKey{"p12", 12, true}));
    // A break after the caret does not count.
    EXPECT_EQ(paragraphKey("ab\ncd", 1, 1), (ParagraphKey{"p0", 0, true}));
}

class LineEdgeLookupTest : public ScriptedHostTest {
protected:
    // Lines of ten units; line n spans [lineStartOffset + 10n, +10) and is
    // drawn at y = 100 + 20n, x = 50 + n (n taken modulo 10).
    void SetUp() override {
        api.answer = [this](std::string_view attribute, const AXAttributeValue& p) -> std::optional<AXAttributeValue> {
            if (attribute == "AXLineForIndex")
                return AXAttributeValue::number((numberParameter(p) - lineStartOffset) / 10);
            if (attribute == "AXRangeForLine") {
                const long n = numberParameter(p);
                return AXAttributeValue(TextRange{lineStartOffset + n * 10, emptyLines ? 0L : 10L});
            }
            if (attribute == "AXBoundsForRange") {
                const long n = ((p.get<TextRange>()->location - lineStartOffset) / 10) % 10;
                return AXAttributeValue(Rect(50 + n, 100 + 20 * n, 300, 18));
            }
            return std::nullopt;
        };
    }
    std::optional<ObservedContentEdges> lookup(long documentCaret, std::string_view window, long windowCaret,
                                               std::uint64_t sequence = 1,
                                               std::optional<Rect> caret = std::nullopt,
                                               CaretGeometryQuality quality = CaretGeometryQuality::exact) {
        windowText = std::string(window);
        LineEdgeLookup l{element(),  TextRange{documentCaret, 0}, TextRange{windowCaret, 0}, &windowText, caret,
                         quality,    anchor,                      true};
        return edges.lineContentEdges(l, sequence, geometry, coordinates);
    }
    const LineContentEdgesMeasurement* stored(const std::string& paragraph) {
        auto* o = edges.cache().find("lineEdges:" + element().elementIdentifier() + ":" + paragraph);
        if (!o) return nullptr;
        auto* m = std::get_if<LineContentEdgesOutcome::Measured>(&o->value);
        return m ? &m->measurement : nullptr;
    }

    LineContentEdgesLookup edges;
    std::optional<std::string> windowText;
    std::optional<Rect> anchor = Rect(0, 0, 1000, 1000);
    long lineStartOffset = 0;
    bool emptyLines = false;
};

TEST_F(LineEdgeLookupTest, MeasuresOncePerParagraphAndMarksTheFirstLine) {
    lineStartOffset = 104;  // the line with the caret begins at the paragraph start
    const auto e = lookup(106, "abc\ndef", 6);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->leftX, 50);
    EXPECT_FALSE(e->topY);
    EXPECT_FALSE(e->isRunMeasured);
    ASSERT_TRUE(stored("p104"));
    EXPECT_TRUE(stored("p104")->isParagraphFirstLine);
    EXPECT_EQ(api.parameterizedReads, 3);
    // Another caret in the same paragraph uses the stored edge.
    EXPECT_EQ(lookup(107, "abc\ndefg", 7), e);
    EXPECT_EQ(api.parameterizedReads, 3);

    // A line that starts after the paragraph start is not its first line.
    LineContentEdgesLookup other;
    lineStartOffset = 110;
    windowText = "abc\ndef";
    LineEdgeLookup l{element(), TextRange{106, 0}, TextRange{6, 0}, &windowText, std::nullopt,
                     std::nullopt, anchor, true};
    ASSERT_TRUE(other.lineContentEdges(l, 1, geometry, coordinates));
    auto* o = other.cache().find("lineEdges:" + element().elementIdentifier() + ":p104");
    ASSERT_TRUE(o);
    EXPECT_FALSE(std::get<LineContentEdgesOutcome::Measured>(o->value).measurement.isParagraphFirstLine);
}

TEST_F(LineEdgeLookupTest, UncertainParagraphIsNeverAFirstLine) {
    ASSERT_TRUE(lookup(5003, "abcdefg", 3));
    ASSERT_TRUE(stored("u1"));
    EXPECT_FALSE(stored("u1")->isParagraphFirstLine);
}

TEST_F(LineEdgeLookupTest, EmptyLineIsMeasuredAgainOnlyAtAnotherLocation) {
    emptyLines = true;
    EXPECT_FALSE(lookup(3, "abcdefg", 3));
    const int afterFirst = api.parameterizedReads;
    EXPECT_EQ(afterFirst, 2);
    EXPECT_FALSE(lookup(3, "abcdefg", 3));
    EXPECT_EQ(api.parameterizedReads, afterFirst);
    EXPECT_FALSE(lookup(4, "abcdefg", 4));
    EXPECT_EQ(api.parameterizedReads, afterFirst + 2);
}

TEST_F(LineEdgeLookupTest, TrustedCaretLeavingTheFirstLineMeasuresAgain) {
    ASSERT_TRUE(lookup(3, "abcdefg", 3, 1, Rect(60, 105, 2, 18)));
    EXPECT_EQ(api.parameterizedReads, 3);
    // Caret moved 40 points down (more than a quarter line): estimated keeps it.
    ASSERT_TRUE(lookup(5, "abcdefg", 5, 1, Rect(60, 145, 2, 18), CaretGeometryQuality::estimated));
    ASSERT_TRUE(lookup(5, "abcdefg", 5, 1, std::nullopt));
    EXPECT_EQ(api.parameterizedReads, 3);
    // The same move with an exact caret measures again.
    ASSERT_TRUE(lookup(5, "abcdefg", 5, 1, Rect(60, 145, 2, 18), CaretGeometryQuality::exact));
    EXPECT_EQ(api.parameterizedReads, 6);
    // Within a quarter line nothing is read.
    ASSERT_TRUE(lookup(6, "abcdefg", 6, 1, Rect(60, 103, 2, 18), CaretGeometryQuality::exact));
    EXPECT_EQ(api.parameterizedReads, 6);
}

TEST_F(LineEdgeLookupTest, LineAwayFromTheAnchorStaysUnavailableUntilFocusChanges) {
    anchor = Rect(400, 400, 100, 50);
    EXPECT_FALSE(lookup(3, "abcdefg", 3));
    EXPECT_FALSE(lookup(4, "abcdefg", 4));
    EXPECT_EQ(api.parameterizedReads, 3);
    anchor = Rect(0, 0, 1000, 1000);
    EXPECT_TRUE(lookup(4, "abcdefg", 4, 2));  // a new focus session forgets it
    EXPECT_EQ(api.parameterizedReads, 6);
}

TEST_F(LineEdgeLookupTest, MissingInputsReadNothing) {
    windowText = "abc";
    LineEdgeLookup noSupport{element(), TextRange{1, 0}, TextRange{1, 0}, &windowText, std::nullopt, std::nullopt,
                             anchor, false};
    EXPECT_FALSE(edges.lineContentEdges(noSupport, 1, geometry, coordinates));
    LineEdgeLookup noSelection{element(), std::nullopt, TextRange{1, 0}, &windowText, std::nullopt, std::nullopt,
                               anchor, true};
    EXPECT_FALSE(edges.lineContentEdges(noSelection, 1, geometry, coordinates));
    EXPECT_EQ(api.parameterizedReads, 0);
    EXPECT_TRUE(edges.cache().values.empty());
}

// ---- field style

TEST(FieldStyleCacheTest, AnswersInsideTheRunAndRationsReads) {
    FieldStyleCache cache;
    platform::MonotonicTime now{};
    int runReads = 0, styleReads = 0;
    std::optional<TextRange> run = TextRange{10, 5};
    std::optional<ResolvedFieldStyle> style = ResolvedFieldStyle{"Helvetica", "Helvetica", 13, "000000"};
    auto resolve = [&](long caret, double height = 17) {
        return cache.resolve(
            "7:a", caret, now, [&] { ++runReads; return run; }, height, [&] { ++styleReads; return style; });
    };
    EXPECT_EQ(resolve(11), style);
    EXPECT_EQ(std::pair(runReads, styleReads), std::pair(1, 1));
    for (long caret = 11; caret <= 15; ++caret) EXPECT_EQ(resolve(caret), style);
    EXPECT_EQ(std::pair(runReads, styleReads), std::pair(1, 1));
    // Past the run: the run is read again; a longer run at the same start keeps the style.
    run = TextRange{10, 9};
    EXPECT_EQ(resolve(16), style);
    EXPECT_EQ(std::pair(runReads, styleReads), std::pair(2, 1));
    // Another run reads the style again.
    run = TextRange{20, 4};
    now += 1s;
    resolve(22);
    EXPECT_EQ(styleReads, 2);
    // 17.4 and 17.6 fall in different buckets.
    resolve(22, 17.6);
    EXPECT_EQ(styleReads, 3);
    EXPECT_EQ(cache.probe()->caretHeightBucket, 18);
}

TEST(FieldStyleCacheTest, ZeroLengthRunCoversItsLocationAndCaretZeroLooksAtZero) {
    FieldStyleCache cache;
    int runReads = 0;
    const ResolvedFieldStyle style{"Menlo", "Menlo", 12, std::nullopt};
    auto call = [&](long caret, TextRange run) {
        return cache.resolve("k", caret, {}, [&] { ++runReads; return std::optional(run); }, 14,
                             [&] { return std::optional(style); });
    };
    call(1, {0, 0});
    EXPECT_EQ(runReads, 1);
    call(0, {0, 0});
    call(1, {0, 0});
    EXPECT_EQ(runReads, 1);
    call(2, {0, 0});
    EXPECT_EQ(runReads, 2);
}

TEST(FieldStyleCacheTest, FailingReadsAreRationedAndRunlessFieldsKeepTheirStyle) {
    FieldStyleCache cache;
    platform::MonotonicTime now{};
    int styleReads = 0, runReads = 0;
    auto call = [&](std::optional<ResolvedFieldStyle> answer) {
        return cache.resolve("k", 5, now, [&] { ++runReads; return std::optional<TextRange>(); }, 14,
                             [&] { ++styleReads; return answer; });
    };
    call(std::nullopt);
    now += 100ms;
    call(std::nullopt);
    EXPECT_EQ(styleReads, 1);  // too soon
    for (int i = 0; i < 10; ++i) {
        now += 250ms;
        call(std::nullopt);
    }
    EXPECT_EQ(styleReads, 6);
    EXPECT_EQ(runReads, 12);  // the run is read on every call

    FieldStyleCache runless;
    const ResolvedFieldStyle style{"A", "A", 10, std::nullopt};
    int reads = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(runless.resolve("k", 5, now, [] { return std::optional<TextRange>(); }, 14,
                                  [&] { ++reads; return std::optional(style); }),
                  style);
    EXPECT_EQ(reads, 1);
}

// ---- host text metrics cache

class HostTextMetricsCacheTest : public ::testing::Test {
protected:
    HostTextMetricsCacheTest() : api(), candidate{AXUIElement(api, api.element()), "7-42"} {
        candidate.elementFrameRect = Rect(10, 20, 300, 40);
    }
    std::optional<HostTextMetrics> run(long caret, double caretHeight = 17) {
        HostTextMetricsCache::Step step{7, &candidate, text, caret,
                                        ChosenCaret{Rect(0, 0, 2, caretHeight), CaretGeometryQuality::exact},
                                        false, now};
        return cache.metrics(step, [this](const HostTextMetricsProbe::Input& in) {
            ++probes;
            lastInput = in.caretLocationInText;
            return answer;
        });
    }

    ScriptedAccessibility api;
    AXFocusCandidate candidate;
    HostTextMetricsCache cache;
    std::string text = std::string(200, 'a');
    platform::MonotonicTime now{};
    std::optional<HostTextMetrics> answer;
    int probes = 0;
    long lastInput = -1;
};

TEST_F(HostTextMetricsCacheTest, FailingProbeIsPacedAndBudgeted) {
    run(10);
    now += 100ms;
    run(10);
    EXPECT_EQ(probes, 1);
    now += 150ms;
    run(10);
    EXPECT_EQ(probes, 2);
    for (int i = 0; i < 10; ++i) {
        now += 1s;
        run(10);
    }
    EXPECT_EQ(probes, 6);
    run(10, 17.6);  // another caret-height bucket starts over
    EXPECT_EQ(probes, 7);
    candidate.elementFrameRect = Rect(11, 20, 300, 40);
    now += 1s;
    run(10, 17.6);
    EXPECT_EQ(probes, 8);
}

TEST_F(HostTextMetricsCacheTest, SampleAndPitchRetriesFollowTheCaret) {
    answer = HostTextMetrics{std::nullopt, std::nullopt, Rect(0, 0, 100, 18), std::nullopt, false, false};
    run(10);
    EXPECT_EQ(probes, 1);
    now += 1s;
    run(10);  // same caret: no sample attempt; pitch caret not 16 away
    EXPECT_EQ(probes, 1);
    now += 1s;
    run(1);  // caret below 2: no sample; 9 units from the pitch caret
    EXPECT_EQ(probes, 1);
    now += 1s;
    run(11);  // sample attempt
    EXPECT_EQ(probes, 2);
    answer->sampleText = "aa";
    answer->sampleWidth = 14;
    now += 1s;
    run(25);  // sample again, pitch 15 away: not enough for the pitch
    EXPECT_EQ(probes, 3);
    ASSERT_EQ(cache.entry().metrics->sampleText, "aa");
    EXPECT_EQ(cache.entry().pitchBudget.attempts, 0);
    now += 1s;
    run(26);  // 16 away from the pitch caret
    EXPECT_EQ(probes, 4);
    EXPECT_EQ(cache.entry().pitchBudget.attempts, 1);
}

TEST_F(HostTextMetricsCacheTest, PitchMergeKeepsMeasuredOverParagraphBox) {
    answer = HostTextMetrics{std::nullopt, std::nullopt, std::nullopt, 20.0, false, false};
    run(10);
    // Measured pitch stored; a later sample run brings a paragraph-box pitch, which is ignored.
    answer = HostTextMetrics{"ab", 12.0, std::nullopt, 30.0, false, true};
    now += 1s;
    auto m = run(11);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->linePitch, 20.0);
    EXPECT_EQ(m->sampleText, "ab");

    HostTextMetricsCache fresh;
    cache = fresh;
    answer = HostTextMetrics{std::nullopt, std::nullopt, std::nullopt, 30.0, false, true};
    now += 1s;
    run(10);
    answer = HostTextMetrics{std::nullopt, std::nullopt, std::nullopt, 31.0, false, true};
    now += 1s;
    m = run(30);
    EXPECT_EQ(m->linePitch, 31.0);  // a provisional pitch is replaced by any new one
}

TEST(HostTextMetricsFillingTest, SampleAndPitchCompletions) {
    const CaretAdvanceSampler::Sample sample{"xy", 15};
    const HostTextMetrics withLine{std::nullopt, std::nullopt, Rect(1, 2, 3, 4), std::nullopt, true, false};
    auto filled = fillingCaretAdvanceSample(withLine, sample);
    EXPECT_EQ(filled->sampleText, "xy");
    EXPECT_EQ(filled->sampleWidth, 15);
    EXPECT_TRUE(filled->lineRect);
    HostTextMetrics withSample = withLine;
    withSample.sampleText = "zz";
    EXPECT_EQ(fillingCaretAdvanceSample(withSample, sample)->sampleText, "zz");
    EXPECT_FALSE(fillingCaretAdvanceSample(std::nullopt, std::nullopt));

    ObservedContentEdges edges;
    edges.linePitch = 0;
    EXPECT_FALSE(fillingLinePitch(std::nullopt, edges));
    edges.linePitch = 18;
    auto pitched = fillingLinePitch(std::nullopt, edges);
    ASSERT_TRUE(pitched);
    EXPECT_EQ(pitched->linePitch, 18);
    EXPECT_FALSE(pitched->linePitchIsFromParagraphBox);
    HostTextMetrics box;
    box.linePitch = 22;
    box.linePitchIsFromParagraphBox = true;
    EXPECT_EQ(fillingLinePitch(box, edges)->linePitch, 22);
}

// ---- probe

class HostTextMetricsProbeTest : public ScriptedHostTest {
protected:
    HostTextMetricsProbe::Input input(std::string_view text, long caret) {
        names = {api.parameterizedNames.begin(), api.parameterizedNames.end()};
        HostTextMetricsProbe::Input in{element()};
        in.caretLocation = caret + 100;
        in.text = text;
        in.caretLocationInText = caret;
        in.caretHeight = 18;
        in.supportedParameterizedAttributes = &names;
        in.anchorFrame = Rect(0, 0, 800, 600);
        return in;
    }
    std::unordered_set<std::string> names;
};

TEST_F(HostTextMetricsProbeTest, NothingWithoutBoundsOrMarkers) {
    HostTextMetricsProbe probe(coordinates, geometry);
    api.parameterizedNames = {"AXLineForIndex", "AXLineTextMarkerRangeForTextMarker"};
    EXPECT_FALSE(probe.measure(input("hello", 5)));
    EXPECT_EQ(api.parameterizedReads, 0);
}

TEST_F(HostTextMetricsProbeTest, LineRouteSampleAndPitchBounds) {
    api.parameterizedNames = {"AXLineForIndex", "AXRangeForLine", "AXBoundsForRange"};
    double gap = 20;
    std::vector<TextRange> boundsAsked;
    api.answer = [&](std::string_view a, const AXAttributeValue& p) -> std::optional<AXAttributeValue> {
        if (a == "AXLineForIndex") return AXAttributeValue::number(1);
        if (a == "AXRangeForLine") {
            const long line = numberParameter(p);
            return AXAttributeValue(TextRange{100 + line * 6, 6});
        }
        if (a == "AXBoundsForRange") {
            const TextRange r = *p.get<TextRange>();
            boundsAsked.push_back(r);
            const double y = r.location >= 106 ? 100 : 100 + gap;  // line 0 above in Accessibility space... flipped below
            return AXAttributeValue(Rect(10 + (r.location - 100) * 7, y, r.length * 7.0, 18));
        }
        return std::nullopt;
    };
    HostTextMetricsProbe probe(coordinates, geometry);
    // Accessibility y grows down; without screens nothing is flipped, so the
    // line above must have the larger y for a positive pitch here.
    const std::string text = "first\nhi  ";
    auto m = probe.measure(input(text, 10));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->linePitch, 20);
    ASSERT_TRUE(m->lineRect);
    // The sample starts at the line start and drops the two trailing spaces.
    EXPECT_EQ(m->sampleText, "hi");
    EXPECT_EQ(m->sampleWidth, 14);
    for (double edge : {2.0, 200.0}) {
        gap = edge;
        boundsAsked.clear();
        auto e = probe.measure(input(text, 10));
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->linePitch && *e->linePitch == edge) << edge;
    }
}

TEST_F(HostTextMetricsProbeTest, SampleRulesAndAnchorTolerance) {
    api.parameterizedNames = {"AXBoundsForRange"};
    double height = 18;
    double x = 10;
    api.answer = [&](std::string_view a, const AXAttributeValue& p) -> std::optional<AXAttributeValue> {
        if (a != "AXBoundsForRange") return std::nullopt;
        const TextRange r = *p.get<TextRange>();
        return AXAttributeValue(Rect(x, 100, r.length * 7.0, r.length == 1 ? 18 : height));
    };
    HostTextMetricsProbe probe(coordinates, geometry);
    EXPECT_FALSE(probe.measure(input("a", 1)).value_or(HostTextMetrics{}).sampleText);
    EXPECT_EQ(probe.measure(input("ab", 2))->sampleText, "ab");
    EXPECT_EQ(probe.measure(input("word\U0001F600", 6))->sampleText, "word");
    height = 40;  // taller than 1.6 caret heights without a known line start
    EXPECT_FALSE(probe.measure(input("ab cd", 5)).value_or(HostTextMetrics{}).sampleText);
    height = 18;
    // Centre 81 points left of the anchor: rejected; without an anchor accepted.
    auto in = input("ab", 2);
    in.anchorFrame = Rect(200, 0, 100, 600);
    x = 200 - 81 - 7;
    EXPECT_FALSE(probe.measure(in));
    in.anchorFrame.reset();
    EXPECT_TRUE(probe.measure(in));
}

TEST(HostTextMetricsProbeMarkerTest, TextMarkerLineRules) {
    using P = HostTextMetricsProbe;
    const Rect anchor(0, 0, 400, 100);
    // Bounds as large as the field without a line start describe the field.
    EXPECT_FALSE(P::resolveTextMarkerLine({Rect(0, 0, 399.5, 99.5)}, std::nullopt, anchor, false, 18));
    // Pitch from the previous line.
    auto line = P::resolveTextMarkerLine({Rect(10, 40, 200, 18), Rect(10, 60, 200, 18)}, Rect(50, 40, 2, 18), anchor,
                                         false, 18);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->pitch, 20);
    EXPECT_FALSE(line->pitchIsFromParagraphBox);
    // A paragraph box gives a pitch only in a browser.
    P::AcceptedMarkerRects boxed{Rect(10, 40, 200, 18), std::nullopt, Rect(10, 40, 8, 18), std::nullopt,
                                 Rect(10, 22, 200, 36)};
    EXPECT_FALSE(P::resolveTextMarkerLine(boxed, std::nullopt, anchor, false, 18)->pitch);
    auto browser = P::resolveTextMarkerLine(boxed, std::nullopt, anchor, true, 18);
    EXPECT_EQ(browser->pitch, 36);
    EXPECT_TRUE(browser->pitchIsFromParagraphBox);
    // A caret outside the line refuses it.
    EXPECT_FALSE(P::resolveTextMarkerLine({Rect(10, 40, 200, 18)}, Rect(50, 80, 2, 18), anchor, false, 18));
    EXPECT_EQ(P::logDescription(Rect(1.25, 2, 3, 4)), "1.2,2.0 3.0x4.0");
}

TEST(FrameKeyTest, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(frameKey(Rect(0.5, -0.5, 10.4, 2.5)), "1,-1,10,3");
    EXPECT_EQ(frameKey(std::nullopt), "-");
    EXPECT_NE(frameKey(Rect(NAN, 0, 1, 1)), frameKey(Rect(0, 0, 1, 1)));
}

}  // namespace
}  // namespace dravel
