#include "Dravel/context/ScreenTextExtractor.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Platform/foundation/Text.h"
#include "Platform/ocr/ScriptedTextRecognizer.h"
#include "Platform/runloop/Clock.h"

#include "ContextTestLogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using platform::Rect;
using platform::ScriptedTextRecognizer;
using ExtractorResult = std::expected<ExtractedScreenText, ScreenTextExtractionError>;
using Kind = ScreenTextExtractionError::Kind;

class ScreenTextExtractorTest : public ::testing::Test {
protected:
    ScreenTextExtractorTest() : loop(clock, 1), gate(loop, inlineQueue) {
        testing_support::contextLogs()->clear();
        DravelDebugOptions::setProcess(platform::ProcessInfo({"test", "-dravel-debug"}, {}));
    }
    ~ScreenTextExtractorTest() override { DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {})); }

    ExtractorResult extract(int width, int height, int maxDimension = 1200, int maxCharacters = 5000,
                   OCRWorkGate* through = nullptr) {
        ScreenTextExtractor extractor(recognizer, through ? *through : gate, loop, maxDimension, maxCharacters);
        std::optional<ExtractorResult> result;
        extractor.extractText(std::make_shared<const platform::Bitmap>(platform::Bitmap::make(width, height)),
                              platform::CancellationToken(), [&](ExtractorResult r) { result = std::move(r); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(ScreenTextExtractionError{Kind::ocrFailed, "no answer"}));
    }
    std::vector<std::string> debugLogs() const { return testing_support::contextMessagesOn("com.dravel.debug"); }

    platform::ManualClock clock;
    platform::RunLoop loop;
    platform::InlineExecutor inlineQueue;
    OCRWorkGate gate;
    ScriptedTextRecognizer recognizer;
};

TEST_F(ScreenTextExtractorTest, ScalesDownToTheLongestSideAndSkipsImagesTooSmallToRead) {
    recognizer.setDefaultAnswer(std::vector{ScriptedTextRecognizer::line("Hello there", Rect(0, 0, 1, 1))});
    struct Case {
        int width, height;
        std::optional<std::pair<int, int>> recognised;  // none: skipped
        std::string log;
    } cases[] = {
        {1200, 800, std::pair{1200, 800}, "ocr-start input=1200x800 prepared=1200x800 downsampled=false"},
        {2400, 1600, std::pair{1200, 800}, "ocr-start input=2400x1600 prepared=1200x800 downsampled=true"},
        {3000, 10, std::pair{1200, 4}, "ocr-start input=3000x10 prepared=1200x4 downsampled=true"},
        {3000, 5, std::nullopt, "ocr-skipped-too-small input=3000x5 prepared=1200x2"},
    };
    for (const auto& c : cases) {
        const auto before = recognizer.passes().size();
        const ExtractorResult result = extract(c.width, c.height);
        const auto passes = recognizer.passes();
        const auto logs = debugLogs();
        EXPECT_NE(std::find(logs.begin(), logs.end(), c.log), logs.end()) << c.log;
        if (c.recognised) {
            ASSERT_EQ(passes.size(), before + 1);
            EXPECT_EQ(std::pair(passes.back().width, passes.back().height), *c.recognised);
            EXPECT_TRUE(result);
        } else {
            EXPECT_EQ(passes.size(), before);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, Kind::noRecognizedText);
        }
    }
    const auto request = recognizer.passes().front().request;
    EXPECT_EQ(request.recognitionLevel, platform::TextRecognitionLevel::accurate);
    EXPECT_TRUE(request.usesLanguageCorrection);
    EXPECT_DOUBLE_EQ(request.minimumTextHeight, 0.008);
}

TEST_F(ScreenTextExtractorTest, ReturnsTrimmedLinesInReadingOrderAndCutsOnlyTheJoinedText) {
    recognizer.enqueue(std::vector{
        ScriptedTextRecognizer::line("  right, slightly higher ", Rect(0.5, 0.515, 0.3, 0.05), 0.9f),
        ScriptedTextRecognizer::line("left", Rect(0.1, 0.5, 0.3, 0.05), 0.8f),
        ScriptedTextRecognizer::line("bottom", Rect(0.1, 0.1, 0.3, 0.05)),
        ScriptedTextRecognizer::line("top, far right", Rect(0.9, 0.8, 0.05, 0.05)),
        ScriptedTextRecognizer::line("   ", Rect(0.1, 0.9, 0.3, 0.05)),
        platform::RecognizedTextObservation{{}, Rect(0.1, 0.95, 0.3, 0.03)},
    });
    const ExtractorResult ordered = extract(800, 600);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->text, "top, far right\nleft\nright, slightly higher\nbottom");
    ASSERT_EQ(ordered->lines.size(), 4u);
    EXPECT_EQ(ordered->lines[2].text, "right, slightly higher");
    EXPECT_FLOAT_EQ(ordered->lines[2].confidence, 0.9f);
    EXPECT_EQ(ordered->lines[2].boundingBox, Rect(0.5, 0.515, 0.3, 0.05));

    recognizer.enqueue(std::vector{ScriptedTextRecognizer::line(std::string(3000, 'a'), Rect(0, 0.5, 1, 0.1)),
                                   ScriptedTextRecognizer::line(std::string(2500, 'b'), Rect(0, 0.1, 1, 0.1))});
    const ExtractorResult cut = extract(800, 600);
    ASSERT_TRUE(cut);
    EXPECT_EQ(platform::text::graphemeCount(cut->text), 5000u);
    EXPECT_EQ(cut->lines[1].text.size(), 2500u);
    EXPECT_EQ(debugLogs().back().substr(debugLogs().back().find(" lines=")), " lines=2 chars=5000");
    // The success record carries no screen text.
    for (const auto& message : debugLogs()) EXPECT_EQ(message.find("aaaa"), std::string::npos) << message;
}

TEST_F(ScreenTextExtractorTest, MapsEmptyFailedBusyAndTimedOutPasses) {
    recognizer.enqueue(std::vector{ScriptedTextRecognizer::line(" \n ", Rect(0, 0, 1, 1))});
    const ExtractorResult blank = extract(800, 600);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().description(), "No usable visible text was recognized in the screenshot.");
    EXPECT_EQ(debugLogs().back(), "ocr-empty elapsed_ms=0 lines=0");

    recognizer.enqueue(std::vector{ScriptedTextRecognizer::line("a", Rect(0, 0.5, 1, 0.1)),
                                   ScriptedTextRecognizer::line("b", Rect(0, 0.1, 1, 0.1))});
    const ExtractorResult capped = extract(800, 600, 1200, 0);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().kind, Kind::noRecognizedText);
    EXPECT_EQ(debugLogs().back(), "ocr-empty elapsed_ms=0 lines=2");

    recognizer.enqueue(std::unexpected(platform::TextRecognitionError{platform::TextRecognitionError::Kind::failed,
                                                                      "The image could not be read."}));
    const ExtractorResult failed = extract(800, 600);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "Screenshot OCR failed: The image could not be read.");
    EXPECT_EQ(debugLogs().back(), "ocr-failed elapsed_ms=0 reason=The image could not be read.");

    // Through a gate whose queue never gets to the pass: the time-out.
    struct Stalled final : platform::Executor {
        void execute(std::function<void()>) override {}
    } stalled;
    OCRWorkGate stalledGate(loop, stalled);
    ScreenTextExtractor extractor(recognizer, stalledGate, loop, 1200, 5000);
    std::optional<ExtractorResult> result;
    extractor.extractText(std::make_shared<const platform::Bitmap>(platform::Bitmap::make(100, 100)),
                          platform::CancellationToken(), [&](ExtractorResult r) { result = std::move(r); });
    ASSERT_TRUE(loop.runUntil([&] { return !debugLogs().empty() && debugLogs().back().starts_with("ocr-start"); }));
    clock.advance(60s);
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().description(), "Screenshot OCR is busy with an earlier pass that has not finished.");
    EXPECT_EQ(debugLogs().back(), "ocr-timed-out elapsed_ms=60000");

    // Cancelled before the pass: no record, a cancellation.
    platform::CancellationToken cancellation;
    cancellation.cancel();
    std::optional<ExtractorResult> stopped;
    const auto records = debugLogs().size();
    ScreenTextExtractor(recognizer, gate, loop, 1200, 5000)
        .extractText(std::make_shared<const platform::Bitmap>(platform::Bitmap::make(100, 100)), cancellation,
                     [&](ExtractorResult r) { stopped = std::move(r); });
    ASSERT_TRUE(loop.runUntil([&] { return stopped.has_value(); }));
    ASSERT_FALSE(*stopped);
    EXPECT_EQ(stopped->error().kind, Kind::cancelled);
    EXPECT_EQ(debugLogs().size(), records);
}

}  // namespace
}  // namespace dravel
