// Screen context end to end on the simulated desktop with real tesseract:
// a window full of text captured whole, fingerprinted, recognised, redacted
// and cut into an excerpt, for a window 1200 and 2400 pixels wide (600 and
// 1200 points at scale 2). Every iteration uses a fresh generator, so no
// recognition is reused. Also the capture fingerprint alone on a
// 2400 x 1600 image.

#include "Dravel/context/ScreenshotContextGenerator.h"
#include "Dravel/context/ScreenshotFingerprint.h"
#include "Dravel/context/WindowScreenshotService.h"
#include "Platform/linux/TesseractTextRecognizer.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimScreenCapture.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

using namespace dravel;
using platform::Rect;

constexpr const char* kSentences[] = {
    "The quarterly budget review moved to Thursday afternoon.",
    "Please send the travel costs before the end of the week.",
    "Marketing spend grew by twelve percent over the last quarter.",
    "We still need a decision on the new office lease in Berlin.",
    "Maria will share the draft agenda with the whole team tomorrow.",
};

void BM_WindowCaptureToExcerpt(benchmark::State& state) {
    const double widthPoints = static_cast<double>(state.range(0)) / 2;
    const double heightPoints = widthPoints * 2 / 3;
    platform::ManualClock clock;
    platform::RunLoop loop(clock, 2);
    sim::SimDesktop desktop(clock);
    desktop.setScreens({{Rect(0, 0, 1440, 900), 2, 1}});
    sim::SimScreenCapture capture(desktop);
    auto& app = desktop.launch({"com.example.mail", "Mail", {}});
    desktop.activate(app.processIdentifier());
    auto& window = app.addWindow("Budget", Rect(0, 0, widthPoints, heightPoints));
    const double fieldTop = heightPoints - 60;
    for (double y = 20; y + 24 < fieldTop; y += 24) {
        const auto line = static_cast<std::size_t>(y / 24);
        std::string text = kSentences[line % std::size(kSentences)];
        if (widthPoints > 900) text += std::string(" ") + kSentences[(line + 2) % std::size(kSentences)];
        window.addText("AXStaticText", Rect(20, y, widthPoints - 40, 20), text, std::nullopt);
    }
    auto& field = window.addText("AXTextArea", Rect(20, fieldTop, widthPoints - 40, 40), "Thanks, I will",
                                 platform::TextRange{14, 0});
    desktop.focus(field);

    FocusedInputSnapshot snapshot;
    snapshot.applicationName = "Mail";
    snapshot.processIdentifier = app.processIdentifier();
    snapshot.precedingText = "Thanks, I will";
    const auto flip = [](Rect r) { return Rect(r.minX(), 900 - r.maxY(), r.width(), r.height()); };
    snapshot.caretRect = flip(Rect(90, fieldTop + 4, 1, 16));
    snapshot.inputFrameRect = flip(Rect(20, fieldTop, widthPoints - 40, 40));
    snapshot.elementFrameRect = snapshot.inputFrameRect;

    const SensitiveTextRedactor redactor;
    WindowScreenshotService service(capture, desktop.screenList(), redactor, platform::Logger("bench", nullptr));
    platform::TesseractTextRecognizer recognizer;
    OCRWorkGate gate(loop);
    std::size_t characters = 0;
    for (auto _ : state) {
        ScreenshotContextGenerator generator({service, recognizer, gate, loop, redactor, nullptr}, nullptr,
                                             platform::Logger("bench", nullptr));
        std::optional<std::expected<VisualContextExcerpt, ScreenshotContextGenerationError>> result;
        generator.generateContext(snapshot, VisualContextConfiguration::wholeWindow(), nullptr,
                                  platform::CancellationToken(), [&](auto r) { result = std::move(r); });
        loop.runUntil([&] { return result.has_value(); }, std::chrono::seconds(120));
        if (!result || !*result) {
            state.SkipWithError("no excerpt");
            break;
        }
        characters = (*result)->text.size();
    }
    state.counters["excerpt_bytes"] = static_cast<double>(characters);
}
BENCHMARK(BM_WindowCaptureToExcerpt)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

void BM_CaptureFingerprint(benchmark::State& state) {
    const auto image = platform::Bitmap::make(2400, 1600, 2, platform::Color{0.93, 0.93, 0.93, 1});
    const auto region = FocusedFieldScreenRegion::make(Rect(100, 700, 1000, 60), Rect(0, 0, 1200, 800));
    const auto ranges = region->pixelRanges(image.width, image.height);
    for (auto _ : state) benchmark::DoNotOptimize(ScreenshotFingerprint::of(image, ranges));
}
BENCHMARK(BM_CaptureFingerprint)->Unit(benchmark::kMillisecond);

}  // namespace
