#include <benchmark/benchmark.h>

#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Dravel/typeface/HostTypefaceResolver.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/log/Logger.h"
#include "Dravel/typeface/InkCaretAnalyzer.h"
#include "Dravel/typeface/TypefaceMatcher.h"
#include "Platform/runloop/Clock.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/sim/SimWorld.h"

namespace {

using dravel::platform::Rect;

// A 240-point strip at scale 2 of a field drawn in Arial 13.
struct Fixture {
    // The primary display is 1440 x 900 points at scale 2.
    dravel::sim::SimWorld world;
    dravel::sim::SimDesktop& desktop = world.desktop();
    dravel::sim::SimScreenCapture& capture = world.capture();
    dravel::HostPixelCapture::Capture strip;
    dravel::HostBaselineCalibrator::Request request;

    Fixture() {
        auto& app = desktop.launch({"com.example.editor", "Editor", {}});
        auto& window = app.addWindow("Doc", Rect(100, 100, 700, 200));
        const std::string text = "The quick brown fox jumps over the lazy dog and keeps running far";
        auto& field = window.addText("AXTextArea", Rect(120, 140, 640, 60), text,
                                     dravel::platform::TextRange{static_cast<long>(text.size()), 0});
        field.text->font = {"Arial", "Arial", 13};
        desktop.focus(field);
        auto g = dravel::sim::SimRenderer::caret(field);
        request.caretRect = Rect(g->caretRect.minX(), 900 - g->caretRect.maxY(), 1, g->caretRect.height());
        request.policyOffset = g->line.baselineY - g->caretRect.minY();
        request.lineText = g->textBeforeCaret;
        request.pointSize = 13;
        request.matchTypeface = true;
        request.sizeIsReported = true;
        dravel::HostPixelCapture pixels(capture, desktop.screenList());
        strip = *pixels.capture(*dravel::HostBaselineCalibrator::stripRect(request.caretRect, std::nullopt, std::nullopt));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_InkAnalysisOfOneStrip(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dravel::InkCaretAnalyzer::measure(f.strip.bitmap.width, f.strip.bitmap.height, f.strip.bitmap.bytes));
        benchmark::DoNotOptimize(dravel::InkCaretAnalyzer::textBand(f.strip.bitmap.width, f.strip.bitmap.height, f.strip.bitmap.bytes));
    }
}
BENCHMARK(BM_InkAnalysisOfOneStrip);

void BM_RankingOf240PointStripAtScale2(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto analysis = dravel::HostBaselineCalibrator::analyze(f.strip, f.request, true);
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(BM_RankingOf240PointStripAtScale2)->Unit(benchmark::kMillisecond);

// The ghost font choice the overlay makes on every keystroke, for the three
// common kinds of field: one that names its face, one that reports only a
// size (with a host text sample), and a web field with neither (caret box
// and sample only).
void BM_FontChoicePerKeystroke(benchmark::State& state) {
    using dravel::HostTypefaceResolver;
    dravel::platform::ManualClock clock;
    dravel::platform::RunLoop loop(clock);
    dravel::platform::InMemoryDefaults defaults;
    dravel::SuggestionSettingsModel settings{dravel::SuggestionConfiguration::standard(), defaults, loop};
    HostTypefaceResolver resolver({.suggestionSettings = settings, .faceMemoryDefaults = &defaults, .runLoop = loop},
                                  dravel::platform::Logger("com.dravel.suggestion",
                                                           std::make_shared<dravel::platform::NoOpLogHandler>()));
    const std::string sample = "Thanks for the quick reply";
    const auto times = *dravel::GhostFontResolver::fontNamed("TimesNewRomanPSMT", 13);
    dravel::ResolvedFieldStyle style;
    switch (state.range(0)) {
        case 0: style = {"ArialMT", std::nullopt, 13.0, std::nullopt}; break;
        case 1: style = {std::nullopt, std::nullopt, 13.0, std::nullopt}; break;
        default: break;
    }
    dravel::HostTextMetrics metrics{.sampleText = sample, .sampleWidth = dravel::platform::TextLine::width(sample, times)};
    HostTypefaceResolver::FieldGeometry g;
    g.caretRect = Rect(300, 500, 2, 17);
    g.bundleIdentifier = "com.example.editor";
    g.focusedInputIdentityKey = 3;
    g.isWebContentField = state.range(0) == 2;
    g.resolvedFieldStyle = state.range(0) == 2 ? nullptr : &style;
    g.hostTextMetrics = &metrics;
    const auto renderer = g.isWebContentField ? dravel::GhostBaselinePolicy::HostRenderer::webEngine
                                              : dravel::GhostBaselinePolicy::HostRenderer::textKit;
    double x = 300;
    for (auto _ : state) {
        g.caretRect.origin.x = x;
        x = x > 400 ? 300 : x + 1;
        auto r = resolver.resolveFont(g, renderer);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(resolver.linePitch(g, r.font.pointSize()));
    }
}
BENCHMARK(BM_FontChoicePerKeystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
