#include "Dravel/context/CaptureWindowSelector.h"
#include "Dravel/context/FocusedFieldScreenRegion.h"
#include "Dravel/context/WindowScreenshotService.h"
#include "Platform/runloop/Clock.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimScreenCapture.h"

#include "ContextTestLogs.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

using platform::Rect;
constexpr double kScreenHeight = 900;

// Display space (top left, y down) -> screen space (bottom left, y up).
Rect toScreen(Rect r) { return Rect(r.minX(), kScreenHeight - r.maxY(), r.width(), r.height()); }

class WindowScreenshotServiceTest : public ::testing::Test {
protected:
    WindowScreenshotServiceTest()
        : desktop(clock), capture(desktop),
          service(capture, desktop.screenList(), redactor,
                  platform::Logger("com.dravel.app", testing_support::contextLogs())) {
        desktop.setScreens({{Rect(0, 0, 1440, kScreenHeight), 2, 1}});
        app = &desktop.launch({"com.example.notes", "Notes", {}});
        desktop.activate(app->processIdentifier());
    }

    // A snapshot of a field whose frames are given in display space.
    FocusedInputSnapshot snapshot(std::optional<Rect> input, Rect caret, std::optional<Rect> element = std::nullopt) {
        FocusedInputSnapshot s;
        s.applicationName = "Notes";
        s.bundleIdentifier = "com.example.notes";
        s.processIdentifier = app->processIdentifier();
        s.caretRect = toScreen(caret);
        if (input) s.inputFrameRect = toScreen(*input);
        if (element) s.elementFrameRect = toScreen(*element);
        return s;
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    sim::SimScreenCapture capture;
    SensitiveTextRedactor redactor;
    WindowScreenshotService service;
    sim::SimApplication* app = nullptr;
};

TEST_F(WindowScreenshotServiceTest, TheBandLiesDirectlyAboveTheFieldInsideTheWindow) {
    struct Case {
        const char* name;
        Rect window;
        std::optional<Rect> input;
        Rect caret;
        Rect band;
    } cases[] = {
        {"field at the bottom of a tall window", Rect(0, 0, 1000, 1200), Rect(200, 1100, 300, 30),
         Rect(210, 1105, 1, 16), Rect(40, 300, 620, 800)},
        {"a short window gives all its height", Rect(0, 0, 1000, 600), Rect(200, 500, 300, 30), Rect(210, 505, 1, 16),
         Rect(40, 0, 620, 600)},
        {"near the top the band starts at the window's top", Rect(0, 0, 1000, 1200), Rect(200, 300, 300, 30),
         Rect(210, 305, 1, 16), Rect(40, 0, 620, 800)},
        {"near the left edge the band keeps its width", Rect(0, 0, 1000, 1200), Rect(50, 1100, 300, 30),
         Rect(60, 1105, 1, 16), Rect(0, 300, 620, 800)},
        {"without an input frame the band is centred on the caret", Rect(0, 0, 1400, 1200), std::nullopt,
         Rect(799.5, 1100, 1, 16), Rect(290, 300, 1020, 800)},
        {"an empty input frame counts as none", Rect(0, 0, 1400, 1200), Rect(300, 1100, 0, 0), Rect(799.5, 1100, 1, 16),
         Rect(290, 300, 1020, 800)},
        {"a window narrower than the band", Rect(100, 0, 500, 1200), std::nullopt, Rect(300, 1100, 1, 16),
         Rect(100, 300, 500, 800)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.captureRect(snapshot(c.input, c.caret), c.window, 700), c.band) << c.name;
}

TEST(CaptureWindowSelectorTest, PrefersTheWindowHoldingTheCaretThenTheActiveThenTheFrontmost) {
    using C = CaptureWindowSelector::Candidate;
    const C first{1, Rect(0, 0, 500, 500), true};
    const C second{2, Rect(600, 0, 500, 500), false};
    const C third{3, Rect(0, 600, 500, 200), false};
    struct Case {
        const char* name;
        std::vector<C> candidates;
        std::vector<std::uint32_t> order;
        platform::Point focus;
        std::optional<std::uint32_t> chosen;
    } cases[] = {
        {"the caret's window over the active one", {first, second}, {1, 2}, {700, 100}, 2u},
        {"no window holds the caret: the active one", {second, first}, {2, 1}, {2000, 2000}, 1u},
        {"none active: the frontmost listed", {second, third}, {3, 2}, {2000, 2000}, 3u},
        {"a window missing from the list loses to a listed one", {second, third}, {3}, {2000, 2000}, 3u},
        {"an empty list: the first candidate", {second, third}, {}, {2000, 2000}, 2u},
        {"the maximum edge is outside", {first, second}, {2, 1}, {500, 100}, 1u},
        {"the minimum edge is inside", {first, second}, {1, 2}, {600, 0}, 2u},
        {"a repeated number keeps its first place", {second, third}, {2, 3, 2}, {2000, 2000}, 2u},
        {"no candidates", {}, {1}, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureWindowSelector::selectWindowID(c.candidates, c.order, c.focus), c.chosen) << c.name;
}

TEST(FocusedFieldScreenRegionTest, NormalisesClipsAndDropsTheFieldsOwnLines) {
    const Rect capture(100, 100, 400, 200);
    const auto inside = FocusedFieldScreenRegion::make(Rect(200, 200, 200, 50), capture);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->bounds(), Rect(0.25, 0.25, 0.5, 0.25));
    const auto clipped = FocusedFieldScreenRegion::make(Rect(400, 250, 200, 100), capture);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->bounds(), Rect(0.75, 0, 0.25, 0.25));
    for (const Rect& none : {Rect(600, 100, 50, 50), Rect(200, 200, 0, 50), Rect::null()})
        EXPECT_FALSE(FocusedFieldScreenRegion::make(none, capture));
    EXPECT_FALSE(FocusedFieldScreenRegion::make(Rect(200, 200, 10, 10), Rect(0, 0, 0, 10)));

    // x 0.25, y 0.5, width 0.5, height 0.25 in a 100 x 80 image.
    const auto region = FocusedFieldScreenRegion::make(Rect(200, 150, 200, 50), capture);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->pixelRanges(100, 80), (FocusedFieldScreenRegion::PixelRanges{20, 40, 25, 75}));
    EXPECT_EQ(region->pixelRanges(0, 0), (FocusedFieldScreenRegion::PixelRanges{0, 0, 0, 0}));

    const std::vector<OCRLine> lines{
        {"no box", 1, std::nullopt},
        {"centre on the lower-left corner", 1, Rect(0.2, 0.45, 0.1, 0.1)},
        {"centre outside", 1, Rect(0.0, 0.9, 0.1, 0.05)},
        {"centre on the upper edge", 1, Rect(0.3, 0.7, 0.2, 0.1)},
    };
    const auto kept = region->linesOutside(lines);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].text, "no box");
    EXPECT_EQ(kept[1].text, "centre outside");
    EXPECT_EQ(kept[2].text, "centre on the upper edge");
}

TEST_F(WindowScreenshotServiceTest, CapturesTheBandAtTheScreensScaleAndPlacesTheField) {
    auto& window = app->addWindow("Quarterly plan", Rect(100, 0, 1000, 900));
    auto& field = window.addText("AXTextArea", Rect(300, 840, 400, 40), "Draft", platform::TextRange{5, 0});
    desktop.focus(field);
    const auto s = snapshot(Rect(300, 840, 400, 40), Rect(340, 845, 1, 16), Rect(300, 840, 400, 40));

    auto shot = service.captureSnapshot(s, 700, false, platform::CancellationToken());
    ASSERT_TRUE(shot) << shot.error().description();
    // 720 x 800 points directly above the field, at scale 2.
    ASSERT_TRUE(capture.lastConfiguration && capture.lastFilter && capture.lastFilter->window);
    EXPECT_EQ(capture.lastConfiguration->sourceRect, Rect(40, 40, 720, 800));
    EXPECT_EQ(capture.lastFilter->window->windowID, sim::SimScreenCapture::windowNumber(window));
    EXPECT_FALSE(capture.lastConfiguration->showsCursor);
    EXPECT_EQ(shot->image.width, 1440);
    EXPECT_EQ(shot->image.height, 1600);
    EXPECT_EQ(shot->windowTitle, "Quarterly plan");
    // The field lies below the band: negative y in the image's unit square.
    ASSERT_TRUE(shot->focusBounds && shot->composerBounds);
    EXPECT_NEAR(shot->focusBounds->minX(), 160.0 / 720, 1e-9);
    EXPECT_LT(shot->focusBounds->maxY(), 0);
    EXPECT_FALSE(shot->fieldRegion);

    // The whole window: a field higher up, with its composer area, inside the square.
    const auto higher = snapshot(Rect(300, 700, 400, 40), Rect(340, 705, 1, 16), Rect(300, 700, 400, 40));
    auto whole = service.captureSnapshot(higher, 700, true, platform::CancellationToken());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->image.width, 2000);
    EXPECT_EQ(whole->image.height, 1800);
    const Rect unit(0, 0, 1, 1);
    EXPECT_TRUE(unit.contains(*whole->focusBounds));
    EXPECT_TRUE(unit.contains(*whole->composerBounds));
    ASSERT_TRUE(whole->fieldRegion);
    const Rect region = whole->fieldRegion->bounds();
    const Rect expected(0.2, 160.0 / 900, 0.4, 40.0 / 900);
    EXPECT_NEAR(region.minX(), expected.minX(), 1e-9);
    EXPECT_NEAR(region.minY(), expected.minY(), 1e-9);
    EXPECT_NEAR(region.width(), expected.width(), 1e-9);
    EXPECT_NEAR(region.height(), expected.height(), 1e-9);

    // Past 4095 UTF-16 units before the caret only the caret's line counts.
    auto longText = higher;
    longText.precedingText = std::string(4096, 'a');
    auto line = service.captureSnapshot(longText, 700, true, platform::CancellationToken());
    ASSERT_TRUE(line && line->fieldRegion);
    EXPECT_NEAR(line->fieldRegion->bounds().height(), 16.0 / 900, 1e-9);
}

TEST_F(WindowScreenshotServiceTest, TheCaptureIsLoggedWithTheTitleAsTheRedactorLetsItThrough) {
    auto& window = app->addWindow("Card 4111x1111x1111x1111 \u2014 Notes", Rect(100, 0, 1000, 900));
    auto& field = window.addText("AXTextArea", Rect(300, 840, 400, 40), "Draft", platform::TextRange{5, 0});
    desktop.focus(field);
    testing_support::contextLogs()->clear();
    ASSERT_TRUE(service.captureSnapshot(snapshot(Rect(300, 840, 400, 40), Rect(340, 845, 1, 16)), 700, false,
                                        platform::CancellationToken()));
    std::vector<platform::LogRecord> captures;
    for (const auto& record : testing_support::contextLogs()->records())
        if (record.message.starts_with("Capturing window: ")) captures.push_back(record);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].message, "Capturing window: Card [redacted] \u2014 Notes (1000x900)");
    // It names what another application shows: the owner-only log files
    // only, never standard error or the system log.
    EXPECT_TRUE(captures[0].containsUserText);
}

TEST_F(WindowScreenshotServiceTest, FailsWithoutPermissionWindowOrBoundsAndIgnoresOtherLayers) {
    auto& window = app->addWindow("Doc", Rect(100, 50, 800, 600));
    const auto s = snapshot(Rect(200, 500, 300, 30), Rect(210, 505, 1, 16));

    capture.accessGranted = false;
    auto denied = service.captureSnapshot(s, 700, false, platform::CancellationToken());
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind, WindowScreenshotError::Kind::screenRecordingPermissionMissing);
    EXPECT_EQ(capture.contentFetches, 0);
    EXPECT_EQ(capture.imageCaptures, 0);
    capture.accessGranted = true;

    auto other = s;
    other.processIdentifier = 4242;
    auto none = service.captureSnapshot(other, 700, false, platform::CancellationToken());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().description(), "No visible frontmost window was found for process 4242.");

    capture.contentAnswers.push_back({});
    auto noContent = service.captureSnapshot(s, 700, false, platform::CancellationToken());
    ASSERT_FALSE(noContent);
    EXPECT_EQ(noContent.error().description(),
              "Unable to capture the frontmost window screenshot: Shareable content was unavailable.");

    capture.imageAnswers.push_back({});
    auto noImage = service.captureSnapshot(s, 700, false, platform::CancellationToken());
    ASSERT_FALSE(noImage);
    EXPECT_EQ(noImage.error().description(),
              "Unable to capture the frontmost window screenshot: ScreenCaptureKit returned no image.");

    platform::CancellationToken cancelled;
    cancelled.cancel();
    auto stopped = service.captureSnapshot(s, 700, false, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, WindowScreenshotError::Kind::cancelled);

    // A floating panel of the process and malformed list entries are not
    // ordinary windows.
    auto& panel = app->addWindow("Palette", Rect(100, 50, 200, 200));
    panel.windowLayer = 3;
    capture.extraWindowListEntries = {{std::nullopt, app->processIdentifier(), 0, "Notes", "x", Rect()},
                                      {77, std::nullopt, 0, "Notes", "x", Rect()},
                                      {78, app->processIdentifier(), std::nullopt, "Notes", "x", Rect()}};
    EXPECT_EQ(service.onScreenWindowNumbers(app->processIdentifier()),
              std::vector<std::uint32_t>{sim::SimScreenCapture::windowNumber(window)});
}

TEST_F(WindowScreenshotServiceTest, TakesTheScaleOfTheScreenThatShowsTheBand) {
    desktop.setScreens({{Rect(0, 0, 1440, kScreenHeight), 2, 1}, {Rect(1440, 0, 1000, kScreenHeight), 1, 2}});
    EXPECT_EQ(service.backingScaleFactor(Rect(100, 100, 700, 800)), 2);
    EXPECT_EQ(service.backingScaleFactor(Rect(1500, 100, 700, 700)), 1);
    EXPECT_EQ(service.backingScaleFactor(Rect(5000, 100, 700, 800)), 2);  // on no screen: the main one
}

}  // namespace
}  // namespace dravel
