#include "Dravel/metrics/debugoverlay/FocusDebugOverlayController.h"

#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusTracker.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/focus/ScreenCoordinates.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/sim/SimDesktop.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace platform::ui;
using platform::Rect;

class FocusDebugOverlayControllerTest : public testing::UITestBase {
protected:
    std::vector<DisplayScreen> screens = {{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)},
                                          {Rect(1440, 0, 400, 700), Rect(1440, 0, 400, 676)}};
    FocusDebugOverlayController controller{ui, [this] { return screens; }, "build 12-15 05:47"};

    static FocusSnapshot snapshot(Rect caret, std::optional<Rect> frame, std::string role = "AXTextArea") {
        FocusedInputSnapshot input;
        input.role = std::move(role);
        input.caretRect = caret;
        input.inputFrameRect = frame;
        input.caretSource = "axBounds";
        input.caretQuality = CaretGeometryQuality::derived;
        FocusSnapshot s;
        s.applicationName = "TextEdit";
        s.context = input;
        return s;
    }
    static FocusPollingEvent poll(long sequence, bool changed) {
        return FocusPollingEvent{sequence, 7, changed, "TextEdit", "ax+caret"};
    }
};

TEST_F(FocusDebugOverlayControllerTest, DrawsNothingUntilEnabled) {
    controller.update(snapshot(Rect(200, 300, 2, 18), Rect(100, 290, 400, 30)));
    controller.update(poll(1, true));
    EXPECT_EQ(controller.caretPanel(), nullptr);
    EXPECT_EQ(controller.bottomStatusPanel(), nullptr);
}

TEST_F(FocusDebugOverlayControllerTest, CaretAndFramePanelsFollowTheFocusedInput) {
    controller.isEnabled = true;
    controller.update(snapshot(Rect(200.4, 300, 2, 18), Rect(100, 290, 400, 30)));
    auto* caret = controller.caretPanel();
    ASSERT_TRUE(caret && caret->isVisible());
    EXPECT_EQ(caret->frame().minX(), 199);
    EXPECT_EQ(caret->frame().minY(), 300);
    EXPECT_EQ(caret->level(), 27);
    EXPECT_TRUE(caret->ignoresMouseEvents());
    // The label's own text width decides the panel's: a longer role widens it.
    const double narrow = caret->frame().width();
    EXPECT_GT(narrow, 100);
    EXPECT_GE(caret->frame().height(), 18 + 1 + 9);
    controller.update(snapshot(Rect(200, 300, 2, 18), Rect(100, 290, 400, 30), "AXTextAreaWithALongerRoleName"));
    EXPECT_GT(caret->frame().width(), narrow + 60);
    ASSERT_TRUE(controller.framePanel() && controller.framePanel()->isVisible());
    EXPECT_EQ(controller.framePanel()->frame(), Rect(98, 288, 404, 34));

    controller.update(snapshot(Rect(200, 300, 2, 18), Rect(100, 290, 0, 0)));  // empty frame
    EXPECT_FALSE(controller.framePanel()->isVisible());
    EXPECT_TRUE(caret->isVisible());
    controller.update(FocusSnapshot{});  // no focused input
    EXPECT_FALSE(caret->isVisible());
}

TEST_F(FocusDebugOverlayControllerTest, StatusPanelSitsAtTheBottomOfTheCaretsScreenAndStaysWhereDragged) {
    controller.isEnabled = true;
    controller.update(snapshot(Rect(200, 300, 2, 18), std::nullopt));
    controller.update(poll(3, false));
    auto* status = controller.bottomStatusPanel();
    ASSERT_TRUE(status && status->isVisible());
    EXPECT_FALSE(status->ignoresMouseEvents());
    EXPECT_EQ(status->frame().width(), 620);
    EXPECT_EQ(status->frame().minY(), 14);
    EXPECT_NEAR(status->frame().midX(), 720, 1);

    controller.update(snapshot(Rect(1500, 300, 2, 18), std::nullopt));  // a 400-point screen
    controller.updateVisualContext(VisualContextStatus::failed("Screen capture denied"), std::string("hello"));
    EXPECT_EQ(status->frame().width(), 368);
    EXPECT_NEAR(status->frame().midX(), 1640, 1);
    EXPECT_TRUE(inspect.find(Query::withText("Screen capture denied")));
    EXPECT_TRUE(inspect.find(Query::withText("context 5c")));
    EXPECT_TRUE(inspect.find(Query::withText("unchanged")));

    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*status, 2);
    ASSERT_TRUE(bitmap.has_value());
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "focus-debug-status.png"));

    // The user drags the panel 100 points to the left; it stays there, even
    // when the caret moves to another screen.
    Rect dragged = status->frame();
    dragged.origin.x -= 100;
    status->setFrame(dragged);
    controller.update(snapshot(Rect(200, 300, 2, 18), std::nullopt));
    controller.update(poll(4, true));
    EXPECT_EQ(status->frame().origin, dragged.origin);

    controller.hideAll();
    EXPECT_FALSE(status->isVisible());
    controller.update(poll(5, true));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->frame().origin, dragged.origin);
    controller.hideAll();
    controller.updateVisualContext(VisualContextStatus::idle(), std::nullopt);  // idle, no poll event
    EXPECT_FALSE(status->isVisible());
}

// The development setting's switch handler turns the overlay off and stops
// the focus model's poll events, whichever way the setting went.
TEST_F(FocusDebugOverlayControllerTest, TheSwitchHandlerTurnsTheOverlayAndThePollEventsOff) {
    sim::SimDesktop desktop(clock);
    desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
    desktop.setTrusted(true);
    ScreenCoordinates coordinates(desktop.screenList());
    FixedAdvanceFontMetrics fonts;
    FocusSnapshotResolver resolver(desktop.accessibility(), coordinates, fonts, clock);
    FocusTracker::Configuration configuration;
    configuration.permissionProvider = [] { return true; };
    FocusTrackingModel focus(std::make_unique<FocusTracker>(configuration, resolver, desktop.accessibility(),
                                                            desktop.workspace(), coordinates, loop, clock),
                             clock);

    for (const bool wasEnabled : {true, false}) {
        SCOPED_TRACE(wasEnabled ? "enabled overlay" : "disabled overlay");
        focus.setPollEventPublishing(true);
        focus.refreshNow();
        ASSERT_TRUE(focus.latestPollEvent());
        controller.isEnabled = true;
        controller.update(poll(1, true));
        ASSERT_TRUE(controller.bottomStatusPanel()->isVisible());
        controller.isEnabled = wasEnabled;

        controller.handleSwitchChange(focus);
        EXPECT_FALSE(controller.isEnabled);
        EXPECT_EQ(controller.bottomStatusPanel()->isVisible(), !wasEnabled) << "hidden only when it was on";
        EXPECT_FALSE(focus.latestPollEvent());
        focus.refreshNow();
        EXPECT_FALSE(focus.latestPollEvent()) << "no poll events any more";
    }
}

TEST_F(FocusDebugOverlayControllerTest, BuildStampFromTheExecutablesModificationTime) {
    EXPECT_EQ(FocusDebugOverlayController::buildStamp(std::nullopt, "UTC"), "build ?");
    EXPECT_EQ(FocusDebugOverlayController::buildStamp(std::filesystem::path("/no/such/file"), "UTC"), "build ?");
    const auto path = std::filesystem::temp_directory_path() / "dravel-build-stamp-test";
    { std::ofstream(path) << "x"; }
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
    const std::string stamp = FocusDebugOverlayController::buildStamp(path, "UTC");
    std::filesystem::remove(path);
    EXPECT_EQ(stamp.size(), std::string("build 12-15 05:47").size());
    EXPECT_TRUE(stamp.starts_with("build "));
}

}  // namespace
}  // namespace dravel
