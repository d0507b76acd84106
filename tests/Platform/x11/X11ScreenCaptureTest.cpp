#include "Platform/x11/X11ScreenCapture.h"

#include "tests/Platform/x11/X11DesktopFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace dravel::testing {
namespace {

using platform::Rect;

// The pixel as 0xRRGGBB, and its alpha.
std::uint32_t rgb(const platform::Bitmap& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// With and without the shared-memory extension.
class X11ScreenCaptureTest : public X11DesktopFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        capture = std::make_unique<platform::x11::X11ScreenCapture>(
            world->connection(), world->screens(), world->workspace(),
            platform::x11::X11ScreenCapture::Options{.sharedMemory = GetParam()});
        // Another application's window: red on the left, green over blue on
        // the right.
        window = probe->createWindow(Rect(100, 120, 80, 60));
        probe->fill(window, Rect(0, 0, 40, 60), 0xff0000);
        probe->fill(window, Rect(40, 0, 40, 30), 0x00ff00);
        probe->fill(window, Rect(40, 30, 40, 30), 0x0000ff);
        // The capture hears of windows by the server's events.
        settleEvents();
    }
    void TearDown() override {
        capture.reset();
        X11DesktopFixture::TearDown();
    }

    std::unique_ptr<platform::x11::X11ScreenCapture> capture;
    xcb_window_t window = XCB_NONE;
};

TEST_P(X11ScreenCaptureTest, AWindowCaptureHasThePixelsTheOtherClientPainted) {
    ASSERT_EQ(world->screens().scale(), 1);
    auto content = capture->shareableContent(true, true);
    ASSERT_TRUE(content && *content);
    const platform::CaptureWindow* shown = nullptr;
    for (const auto& w : (*content)->windows)
        if (w.windowID == window) shown = &w;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame, Rect(100, 120, 80, 60));
    EXPECT_TRUE(shown->onScreen);

    platform::ContentFilter filter;
    filter.window = *shown;
    auto image = capture->captureImage(filter, {.sourceRect = Rect(0, 0, 80, 60), .width = 80, .height = 60});
    ASSERT_TRUE(image && *image);
    const platform::Bitmap& bitmap = **image;
    ASSERT_EQ(bitmap.width, 80);
    ASSERT_EQ(bitmap.height, 60);
    EXPECT_EQ(rgb(bitmap, 10, 10), 0xff0000u);
    EXPECT_EQ(rgb(bitmap, 60, 10), 0x00ff00u);
    EXPECT_EQ(rgb(bitmap, 60, 50), 0x0000ffu);
    EXPECT_EQ(bitmap.pixel(0, 0)[3], 0xff);
    EXPECT_EQ(capture->lastCaptureUsedSharedMemory(), GetParam());
}

// A window of this program's own above the captured one (the ghost text's
// panel over a field) is left out of it: the capture is what the other
// application shows, with no text of the program's for the screen-text
// reading to take as the application's.
TEST_P(X11ScreenCaptureTest, AWindowCaptureLeavesOutThisProgramsOwnWindowsAboveIt) {
    xcb_connection_t* c = world->connection().xcb();
    const xcb_window_t panel = xcb_generate_id(c);
    const std::uint32_t values[] = {0xff00ff, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, world->connection().root(), 110, 140, 20, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, panel);
    world->connection().flush();
    settleEvents();
    auto content = capture->shareableContent(true, true);
    ASSERT_TRUE(content && *content);
    platform::ContentFilter filter;
    for (const auto& w : (*content)->windows)
        if (w.windowID == window) filter.window = w;
    ASSERT_TRUE(filter.window);

    auto image = capture->captureImage(filter, {.sourceRect = Rect(0, 0, 80, 60), .width = 80, .height = 60});
    ASSERT_TRUE(image && *image);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 20}, {20, 25}, {29, 29}})
        EXPECT_EQ(rgb(**image, x, y), 0xff0000u) << x << "," << y;
    EXPECT_EQ(rgb(**image, 60, 10), 0x00ff00u);
    // The display, as a person sees it, still shows the panel.
    platform::ContentFilter display;
    display.display = (*content)->displays.front();
    auto strip = capture->captureImage(display, {.sourceRect = Rect(115, 142, 4, 4), .width = 4, .height = 4});
    ASSERT_TRUE(strip && *strip);
    EXPECT_EQ(rgb(**strip, 1, 1), 0xff00ffu);
    xcb_destroy_window(c, panel);
    world->connection().flush();
}

TEST_P(X11ScreenCaptureTest, AStripOfTheDisplayIsScaledToTheAskedSize) {
    auto content = capture->shareableContent(true, true);
    ASSERT_TRUE(content && *content && !(*content)->displays.empty());
    platform::ContentFilter filter;
    filter.display = (*content)->displays.front();
    EXPECT_EQ(filter.display.frame, capture->mainDisplayBounds());
    // 20 x 20 points across the red and green halves' border, at twice the size.
    auto image = capture->captureImage(filter, {.sourceRect = Rect(130, 125, 20, 20), .width = 40, .height = 40});
    ASSERT_TRUE(image && *image);
    const platform::Bitmap& bitmap = **image;
    ASSERT_EQ(bitmap.width, 40);
    EXPECT_EQ(bitmap.scale, 2);
    EXPECT_EQ(rgb(bitmap, 5, 5), 0xff0000u);
    EXPECT_EQ(rgb(bitmap, 35, 5), 0x00ff00u);
    EXPECT_EQ(capture->lastCaptureUsedSharedMemory(), GetParam());
}

TEST_P(X11ScreenCaptureTest, TheWindowListNamesTheWindowFrontToBack) {
    const xcb_window_t front = probe->createWindow(Rect(300, 300, 20, 20));
    settleEvents();
    std::vector<std::uint32_t> order;
    for (const auto& entry : capture->windowList(true, true))
        if (entry.windowNumber == window || entry.windowNumber == front) order.push_back(*entry.windowNumber);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{front, window}));
}

TEST_P(X11ScreenCaptureTest, TheWindowListFollowsWhatChangesOnTheDesktop) {
    const auto entry = [&](xcb_window_t id) -> std::optional<platform::WindowListEntry> {
        for (auto& e : capture->windowList(true, true))
            if (e.windowNumber == id) return e;
        return std::nullopt;
    };
    ASSERT_TRUE(entry(window));
    const xcb_window_t other = probe->createWindow(Rect(300, 300, 20, 20));
    probe->setTitle(window, "Draft – Notes");
    probe->configure(window, Rect(140, 160, 90, 70));
    settleEvents();
    const auto moved = entry(window);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->title, "Draft – Notes");
    EXPECT_EQ(moved->bounds, Rect(140, 160, 90, 70));
    EXPECT_TRUE(entry(other));

    probe->destroyWindow(other);
    settleEvents();
    EXPECT_FALSE(entry(other));
    EXPECT_TRUE(entry(window));
}

TEST_P(X11ScreenCaptureTest, AnUnchangedWindowShowsItsLastImageAgainAndADrawnOneIsReadAgain) {
    auto content = capture->shareableContent(true, true);
    ASSERT_TRUE(content && *content);
    platform::ContentFilter filter;
    for (const auto& w : (*content)->windows)
        if (w.windowID == window) filter.window = w;
    ASSERT_TRUE(filter.window);
    const platform::StreamConfiguration whole{.sourceRect = Rect(0, 0, 80, 60), .width = 80, .height = 60};
    const auto red = [&](int x, int y) {
        auto image = capture->captureImage(filter, whole);
        return image && *image ? rgb(**image, x, y) : 0xdeadbeef;
    };

    EXPECT_EQ(red(10, 10), 0xff0000u);
    EXPECT_FALSE(capture->lastCaptureReusedImage());
    settleEvents();
    EXPECT_EQ(red(10, 10), 0xff0000u);
    EXPECT_TRUE(capture->lastCaptureReusedImage()) << "nothing changed, yet the window was read again";

    // Drawing in the window.
    probe->fill(window, Rect(0, 0, 40, 60), 0xffff00);
    settleEvents();
    EXPECT_EQ(red(10, 10), 0xffff00u);
    EXPECT_FALSE(capture->lastCaptureReusedImage());
    settleEvents();
    EXPECT_EQ(red(10, 10), 0xffff00u);
    EXPECT_TRUE(capture->lastCaptureReusedImage());

    // Another window appearing over it (the server keeps no hidden
    // contents, so the window's pixels change without drawing in it).
    probe->createWindow(Rect(100, 120, 20, 20));
    settleEvents();
    red(10, 10);
    EXPECT_FALSE(capture->lastCaptureReusedImage());
}

TEST_P(X11ScreenCaptureTest, ACaptureOfAWindowThatIsGoneFails) {
    platform::ContentFilter filter;
    filter.window = platform::CaptureWindow{.windowID = 0x7ffffff0};
    auto image = capture->captureImage(filter, {.sourceRect = Rect(0, 0, 10, 10), .width = 10, .height = 10});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), platform::CaptureError::captureFailed);
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, X11ScreenCaptureTest, ::testing::Bool(),
                         [](const auto& parameter) { return parameter.param ? "shared" : "plain"; });

}  // namespace
}  // namespace dravel::testing
