// End to end on the simulated desktop: a field drawn in a known face and
// size is captured, its baseline measured and its typeface matched.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <sys/stat.h>

#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/sim/SimScreenCapture.h"

namespace dravel {
namespace {

using platform::Rect;

constexpr const char* kLine = "The quick brown fox jumps over the lazy dog and keeps";

struct Desk {
    platform::ManualClock clock;
    sim::SimDesktop desktop{clock};
    sim::SimScreenCapture capture{desktop};
    sim::SimElement* field = nullptr;
    double primaryHeight = 900;

    Desk(double scale, const std::string& family, double size, const std::string& text = kLine) {
        desktop.setLayout(std::make_unique<sim::FontTextLayout>());
        desktop.setScreens({{Rect(0, 0, 1440, 900), scale, 1}});
        auto& app = desktop.launch({"com.example.editor", "Editor", {}});
        auto& window = app.addWindow("Doc", Rect(100, 100, 700, 200));
        const auto n = static_cast<long>(sim::toUTF16(text).size());
        field = &window.addText("AXTextArea", Rect(120, 140, 640, 60), text, platform::TextRange{n, 0});
        field->text->font.name = family;
        field->text->font.family = family;
        field->text->font.pointSize = size;
        desktop.focus(*field);
    }

    // The caret rectangle as drawn, in the application kit's space.
    Rect caretRect() const {
        auto g = sim::SimRenderer::caret(*field);
        return Rect(g->caretRect.minX(), primaryHeight - g->caretRect.maxY(), g->caretRect.width(), g->caretRect.height());
    }
    double baselineBelowCaretTop() const {
        auto g = sim::SimRenderer::caret(*field);
        return g->line.baselineY - g->caretRect.minY();
    }
    HostBaselineCalibrator::Request request(double size) const {
        HostBaselineCalibrator::Request r;
        r.key = {7, 0, 0, static_cast<std::int64_t>(size)};
        r.caretRect = caretRect();
        r.contentLeft = 124;
        r.policyOffset = baselineBelowCaretTop();
        r.lineText = sim::SimRenderer::caret(*field)->textBeforeCaret;
        r.pointSize = size;
        r.matchTypeface = true;
        r.sizeIsReported = true;
        return r;
    }
};

std::optional<HostBaselineCalibrator::Analysis> analyzeField(Desk& desk, double size) {
    HostPixelCapture pixels(desk.capture, desk.desktop.screenList());
    const auto request = desk.request(size);
    const auto rect = HostBaselineCalibrator::stripRect(request.caretRect, request.contentLeft, std::nullopt);
    if (!rect) return std::nullopt;
    auto captured = pixels.capture(*rect);
    if (!captured) return std::nullopt;
    return HostBaselineCalibrator::analyze(*captured, request, true);
}

std::string canonical(const std::string& family) {
    static const std::set<std::string> sans{"Helvetica", "Arial", "Helvetica Neue"};
    return sans.contains(family) ? "Helvetica" : family;
}

struct FamilyCase {
    std::string family;
    double scale;
};

class TypefaceMatchingScenarioTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(TypefaceMatchingScenarioTest, FieldDrawnInCandidateFamilyIsMatched) {
    const auto& c = GetParam();
    Desk desk(c.scale, c.family, 13);
    auto analysis = analyzeField(desk, 13);
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(analysis->baselineAccepted);
    EXPECT_NEAR(analysis->baselineOffset, desk.baselineBelowCaretTop(), 1.0 / c.scale + 0.01);
    ASSERT_TRUE(analysis->typefaceAttempted);
    ASSERT_TRUE(analysis->typefaceMatch) << (analysis->typefaceRanking.empty() ? "empty ranking"
                                                                                : analysis->typefaceRanking[0].familyName);
    EXPECT_EQ(canonical(analysis->typefaceMatch->familyName), canonical(c.family));
    EXPECT_NEAR(analysis->typefaceMatch->pointSize, 13, 0.35);
}

INSTANTIATE_TEST_SUITE_P(MappedFamilies, TypefaceMatchingScenarioTest,
                         ::testing::Values(FamilyCase{"Helvetica", 1}, FamilyCase{"Helvetica", 2},
                                           FamilyCase{"Arial", 1}, FamilyCase{"Arial", 2},
                                           FamilyCase{"Times New Roman", 1}, FamilyCase{"Times New Roman", 2},
                                           FamilyCase{"Courier New", 1}, FamilyCase{"Courier New", 2},
                                           FamilyCase{"Menlo", 1}, FamilyCase{"Menlo", 2}),
                         [](const auto& paramInfo) {
                             std::string n = paramInfo.param.family + "_x" + std::to_string(static_cast<int>(paramInfo.param.scale));
                             for (char& ch : n) {
                                 if (ch == ' ') ch = '_';
                             }
                             return n;
                         });

TEST(TypefaceMatchingNonCandidateTest, FaceOutsideTheCandidatesIsNotForced) {
    for (double scale : {1.0, 2.0}) {
        Desk desk(scale, "DejaVu Serif", 13);
        auto analysis = analyzeField(desk, 13);
        ASSERT_TRUE(analysis);
        ASSERT_TRUE(analysis->typefaceAttempted);
        EXPECT_FALSE(analysis->typefaceMatch) << analysis->typefaceMatch->familyName << " " << analysis->typefaceMatch->score;
    }
}

TEST(TypefaceMatchingCalibratorTest, CalibrateMatchesAndSharesOneCapture) {
    Desk desk(2, "Times New Roman", 14);
    platform::RunLoop loop(desk.clock, 1);
    auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
    HostBaselineCalibrator calibrator(
        loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()),
        [&] { return desk.capture.preflightAccess(); }, logger);
    std::vector<HostBaselineCalibrator::Calibration> results;
    const auto request = desk.request(14);
    calibrator.calibrate(request, [&](const auto& c) { results.push_back(c); });
    calibrator.calibrate(request, [&](const auto& c) { results.push_back(c); });
    EXPECT_TRUE(calibrator.typefaceSearchInFlight());
    ASSERT_TRUE(loop.runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(desk.capture.imageCaptures, 1);
    EXPECT_EQ(results[0], results[1]);
    ASSERT_TRUE(results[0].typefaceMatch);
    EXPECT_EQ(results[0].typefaceMatch->fontName.substr(0, 5), "Times");
    EXPECT_FALSE(calibrator.typefaceSearchInFlight());
    EXPECT_TRUE(calibrator.cache().value(request.key));
}

TEST(TypefaceMatchingCalibratorTest, NoPermissionOrAFailedCaptureAnswersNothing) {
    struct Case {
        const char* name;
        bool accessGranted;
        bool captureFails;
        int imageCaptures;  // -1: not checked
    };
    const Case cases[] = {
        {"no permission measures nothing", false, false, 0},
        {"a failed capture clears the search guard", true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(2, "Arial", 13);
        desk.capture.accessGranted = c.accessGranted;
        if (c.captureFails) desk.capture.imageAnswers.push_back({platform::CaptureError::captureFailed, std::nullopt});
        platform::RunLoop loop(desk.clock, 1);
        auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
        HostBaselineCalibrator calibrator(
            loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()),
            [&] { return desk.capture.preflightAccess(); }, logger);
        bool called = false;
        calibrator.calibrate(desk.request(13), [&](const auto&) { called = true; });
        loop.drain();
        EXPECT_FALSE(called);
        if (c.imageCaptures >= 0) { EXPECT_EQ(desk.capture.imageCaptures, c.imageCaptures); }
        EXPECT_FALSE(calibrator.typefaceSearchInFlight());
    }
}

TEST(TypefaceMatchingCalibratorTest, OneTypefaceSearchAtATime) {
    Desk desk(2, "Times New Roman", 14);
    platform::RunLoop loop(desk.clock, 1);
    auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
    HostBaselineCalibrator calibrator(
        loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()), [] { return true; }, logger);
    auto first = desk.request(14);
    auto second = desk.request(14);
    second.key.focusedInputIdentityKey = 8;
    int done = 0;
    calibrator.calibrate(first, [&](const auto&) { ++done; });
    ASSERT_TRUE(calibrator.typefaceSearchInFlight());
    // Another field while the first search runs: its strip is measured, its
    // typeface is not searched, and it does not take over the guard.
    calibrator.calibrate(second, [&](const auto&) { ++done; });
    ASSERT_TRUE(loop.runUntil([&] { return done == 2; }));
    EXPECT_FALSE(calibrator.typefaceSearchInFlight());
    EXPECT_TRUE(calibrator.progress(7));
    EXPECT_FALSE(calibrator.progress(8));
    // With the guard free the second field gets its own search.
    calibrator.calibrate(second, [&](const auto&) { ++done; });
    EXPECT_TRUE(calibrator.typefaceSearchInFlight());
    ASSERT_TRUE(loop.runUntil([&] { return done == 3; }));
    EXPECT_FALSE(calibrator.typefaceSearchInFlight());
    ASSERT_TRUE(calibrator.progress(8));
    EXPECT_TRUE(calibrator.typefaceMatch(8));
}

// Each focus of a field has a key of its own: the search state of fields
// left behind is dropped once enough newer fields were searched.
TEST(TypefaceMatchingCalibratorTest, OnlyTheMostRecentlySearchedFieldsKeepTheirProgress) {
    Desk desk(1, "Times New Roman", 14);
    platform::RunLoop loop(desk.clock, 1);
    auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
    HostBaselineCalibrator calibrator(
        loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()), [] { return true; }, logger);
    const auto limit = static_cast<std::uint64_t>(HostBaselineCalibrator::kRememberedFields);
    int done = 0;
    for (std::uint64_t field = 1; field <= limit + 1; ++field) {
        auto request = desk.request(14);
        request.key.focusedInputIdentityKey = field;
        calibrator.calibrate(request, [&](const auto&) { ++done; });
        ASSERT_TRUE(loop.runUntil([&] { return done == static_cast<int>(field); }));
        ASSERT_TRUE(calibrator.progress(field)) << field;
    }
    EXPECT_FALSE(calibrator.progress(1));
    EXPECT_TRUE(calibrator.progress(2));
    EXPECT_TRUE(calibrator.typefaceMatch(limit + 1));
}

TEST(HostPixelCaptureTest, ShareableContentIsRefetchedAfterNoDisplayAndScreenChange) {
    Desk desk(2, "Arial", 13);
    HostPixelCapture pixels(desk.capture, desk.desktop.screenList());
    ASSERT_TRUE(pixels.capture(Rect(200, 700, 100, 20)));
    ASSERT_TRUE(pixels.capture(Rect(210, 700, 100, 20)));
    EXPECT_EQ(desk.capture.contentFetches, 1);
    // A rectangle on no display: noDisplay, and the content is dropped.
    auto off = pixels.capture(Rect(3000, 700, 100, 20));
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().error, (std::variant<HostPixelCapture::CaptureError, platform::CaptureError>(
                                     HostPixelCapture::CaptureError::noDisplay)));
    EXPECT_FALSE(pixels.hasShareableContent());
    // A second display connected later is captured.
    desk.desktop.setScreens({{Rect(0, 0, 1440, 900), 2, 1}, {Rect(1440, 0, 1920, 1080), 1, 2}});
    desk.desktop.screensChanged.send(true);
    auto second = pixels.capture(Rect(3000, 700, 100, 20));
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->scale, 1);
    EXPECT_EQ(second->bitmap.width, 100);
}

TEST(HostPixelCaptureTest, ErrorsAndEmptyAnswers) {
    Desk desk(2, "Arial", 13);
    HostPixelCapture pixels(desk.capture, desk.desktop.screenList());
    desk.capture.contentAnswers.push_back({std::nullopt});
    auto none = pixels.capture(Rect(200, 700, 100, 20));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().error.index(), 0u);
    desk.capture.imageAnswers.push_back({std::nullopt, std::nullopt});
    auto noImage = pixels.capture(Rect(200, 700, 100, 20));
    ASSERT_FALSE(noImage);
    EXPECT_EQ(std::get<HostPixelCapture::CaptureError>(noImage.error().error), HostPixelCapture::CaptureError::noImage);
    desk.capture.imageAnswers.push_back({platform::CaptureError::permissionDenied, std::nullopt});
    auto denied = pixels.capture(Rect(200, 700, 100, 20));
    ASSERT_FALSE(denied);
    EXPECT_EQ(std::get<platform::CaptureError>(denied.error().error), platform::CaptureError::permissionDenied);
    // Sub-pixel rectangles still capture at least one pixel.
    auto tiny = pixels.capture(Rect(200, 700, 0.1, 0.1));
    ASSERT_TRUE(tiny);
    EXPECT_GE(tiny->bitmap.width, 1);
    EXPECT_GE(tiny->bitmap.height, 1);
}

TEST(HostPixelCaptureTest, StripDumpIsOwnerOnly) {
    const auto folder = std::filesystem::temp_directory_path() / ("dravel-strips-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    RGBABitmap bitmap{4, 2, std::vector<std::uint8_t>(32, 200)};
    HostPixelCapture::dumpStrip(bitmap, "strip", {{"scale", 2}}, folder, 1234);
    for (const char* name : {"strip-1234.png", "strip-1234.json"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    struct stat dir {};
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    std::filesystem::remove_all(folder);
}

TEST(TypefaceMatchingCalibratorTest, AnalysisEndingAfterTheCalibratorIsGoneTouchesNothingOfIt) {
    Desk desk(2, "Times New Roman", 14);
    platform::RunLoop loop(desk.clock, 1);
    auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
    // The one background thread is held, so the strip analysis waits behind
    // it until the calibrator has been destroyed.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    loop.background().execute([released] { released.wait(); });
    bool called = false;
    {
        HostBaselineCalibrator calibrator(
            loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()),
            [] { return true; }, logger);
        calibrator.calibrate(desk.request(14), [&](const auto&) { called = true; });
        loop.drain();
        EXPECT_EQ(desk.capture.imageCaptures, 1);
    }
    release.set_value();
    loop.waitForBackgroundWork();
    loop.drain();
    EXPECT_FALSE(called);
}

TEST(TypefaceMatchingCalibratorTest, ALineThatKeepsBeingRefusedIsNoLongerCaptured) {
    struct Case {
        const char* name;
        bool captureFails;
        double policyShift;  // moves the policy baseline away from the drawn one
    };
    const Case cases[] = {
        {"failed captures", true, 0},
        {"rejected baselines", false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(2, "Times New Roman", 14);
        for (int i = 0; i < 10; ++i) {
            if (c.captureFails) desk.capture.imageAnswers.push_back({platform::CaptureError::captureFailed, std::nullopt});
        }
        platform::RunLoop loop(desk.clock, 1);
        auto logger = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
        HostBaselineCalibrator calibrator(
            loop, std::make_unique<HostPixelCapture>(desk.capture, desk.desktop.screenList()), [] { return true; },
            logger);
        auto request = desk.request(14);
        request.matchTypeface = false;
        request.policyOffset += c.policyShift;
        for (int keystroke = 0; keystroke < 8; ++keystroke) {
            calibrator.calibrate(request, [](const auto&) {});
            loop.drain();
            loop.waitForBackgroundWork();
            loop.drain();
        }
        EXPECT_EQ(desk.capture.imageCaptures, HostBaselineCalibrator::refusalBudget);
        EXPECT_FALSE(calibrator.cache().value(request.key));
        // Another line of the field has its own budget.
        auto other = request;
        other.key.lineTop += 20;
        calibrator.calibrate(other, [](const auto&) {});
        loop.drain();
        EXPECT_EQ(desk.capture.imageCaptures, HostBaselineCalibrator::refusalBudget + 1);
        loop.waitForBackgroundWork();
        loop.drain();
    }
}

}  // namespace
}  // namespace dravel
