#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Platform/fonts/Canvas.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowPainter.h"

#include <cstdlib>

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

// Without a compositing manager the server shows a window's pixels as they
// are: a translucent paint (the ghost text's) is drawn over what lies
// beneath the panel, never darkened towards black; moved over its own old
// place, the panel does not take its own paint for the window beneath.
TEST_F(X11PanelTest, ATranslucentPaintWithoutACompositorIsBlendedOverWhatLiesBelow) {
    probe->createWindow(Rect(100, 100, 400, 300));  // white
    Window w(world->ui(), WindowConfig{.style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                       .contentRect = frameOf(Rect(150, 150, 200, 100)),
                                       .level = WindowLevel::floating,
                                       .isPanel = true});
    w.setContent(Node{});
    w.setIgnoresMouseEvents(true);
    setWindowPainter(w, [](platform::Canvas& canvas, const Window&) {
        canvas.fillRect(Rect(10, 10, 40, 20), platform::Color{1, 0, 0, 0.5});
    });
    w.orderFront();
    ASSERT_NE(shown(w), nullptr);
    auto pixel = [&](int x, int y) -> std::uint32_t {
        const auto screen = probe->image(probe->root());
        return screen ? screen->at(x, y) & 0xffffff : 0x123456;
    };
    // Half red over white is pink (255, 128, 128), give or take rounding.
    auto pink = [](std::uint32_t p) {
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return r == 255 && std::abs(g - 128) <= 2 && std::abs(b - 128) <= 2;
    };
    EXPECT_TRUE(pump([&] { return pink(pixel(175, 170)); })) << std::hex << pixel(175, 170);
    EXPECT_EQ(pixel(155, 155), 0xffffffu);

    // Ten pixels to the right: the paint now covers part of its old place.
    w.setFrame(frameOf(Rect(160, 150, 200, 100)));
    EXPECT_TRUE(pump([&] { return pink(pixel(190, 170)) && pink(pixel(172, 170)); }))
        << std::hex << pixel(190, 170) << " " << pixel(172, 170);
    removeWindowPainter(w);
}

}  // namespace
}  // namespace dravel
