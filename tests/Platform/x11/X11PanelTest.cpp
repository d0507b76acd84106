#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Platform/fonts/Canvas.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowPainter.h"

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

class X11PanelTest : public testing::X11DesktopFixture {
protected:
    // A non-activating floating panel over the screen frame `frame`, holding
    // one button that counts its clicks.
    std::unique_ptr<Window> panel(Rect frame, int& clicks) {
        auto w = std::make_unique<Window>(
            world->ui(), WindowConfig{.title = "Panel",
                                      .style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                      .contentRect = frame,
                                      .level = WindowLevel::floating,
                                      .isPanel = true});
        w->setContent(Button("Count", [&clicks] { ++clicks; })
                          .frame(frame.width(), frame.height())
                          .background(Paint(ui::Color::blue_()), Shape::rectangle()));
        return w;
    }
    // The screen frame of a rectangle of root pixels.
    Rect frameOf(Rect pixels) const { return world->screens().frameFromPixels(pixels); }
};

TEST_F(X11PanelTest, ANonActivatingPanelTakesClicksButNeverTheKeyboard) {
    const xcb_window_t other = probe->createWindow(Rect(100, 100, 400, 300));
    probe->focus(other);
    ASSERT_EQ(probe->inputFocus(), other);

    int clicks = 0;
    auto w = panel(frameOf(Rect(150, 150, 200, 100)), clicks);
    // Even made key by the program, the panel leaves the keyboard where it is.
    w->makeKeyAndOrderFront();
    x11::X11Window* x = shown(*w);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->isOverrideRedirect());
    probe->click(250, 200);
    ASSERT_TRUE(pump([&] { return clicks == 1; }));
    EXPECT_EQ(probe->inputFocus(), other);
    EXPECT_EQ(probe->clicksReceived(other), 0);
}

TEST_F(X11PanelTest, AClickThroughPanelLetsTheClickReachTheWindowBelow) {
    const xcb_window_t below = probe->createWindow(Rect(100, 100, 400, 300));
    int clicks = 0;
    auto w = panel(frameOf(Rect(150, 150, 200, 100)), clicks);
    w->setIgnoresMouseEvents(true);
    w->orderFront();
    ASSERT_NE(shown(*w), nullptr);
    probe->click(250, 200);
    ASSERT_TRUE(probe->waitUntil([&] { return probe->clicksReceived(below) == 1; }));
    settleEvents();
    EXPECT_EQ(clicks, 0);

    // Taking the mouse again, the panel is the one clicked.
    w->setIgnoresMouseEvents(false);
    w->orderFront();
    ASSERT_NE(shown(*w), nullptr);
    probe->click(250, 200);
    ASSERT_TRUE(pump([&] { return clicks == 1; }));
    EXPECT_EQ(probe->clicksReceived(below), 1);
}

TEST_F(X11PanelTest, ASelfPaintedPanelShowsItsPaintAsItFadesInAndWhatLiesBelowElsewhere) {
    // The ghost text's kind of panel: drawn by its owner, clear around what
    // it draws, faded in, clicks falling through.
    probe->createWindow(Rect(100, 100, 400, 300));  // white
    Window w(world->ui(), WindowConfig{.style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                       .contentRect = frameOf(Rect(150, 150, 200, 100)),
                                       .level = WindowLevel::floating,
                                       .isPanel = true});
    w.setContent(Node{});
    w.setIgnoresMouseEvents(true);
    setWindowPainter(w, [](platform::Canvas& canvas, const Window&) {
        canvas.fillRect(Rect(10, 10, 40, 20), platform::Color{1, 0, 0, 1});
    });
    w.setAlpha(0);
    w.orderFront();
    ASSERT_NE(shown(w), nullptr);
    // Screen pixels (the root window's), as a person sees them.
    auto pixel = [&](int x, int y) -> std::uint32_t {
        const auto screen = probe->image(probe->root());
        return screen ? screen->at(x, y) & 0xffffff : 0x123456;
    };
    EXPECT_NE(pixel(175, 170), 0xff0000u);

    w.setAlpha(1);
    EXPECT_TRUE(pump([&] { return pixel(175, 170) == 0xff0000u; })) << std::hex << pixel(175, 170);
    // Beside the paint, the window below shows through.
    EXPECT_EQ(pixel(300, 220), 0xffffffu);
    EXPECT_EQ(pixel(155, 155), 0xffffffu);
    removeWindowPainter(w);
}

}  // namespace
}  // namespace dravel
