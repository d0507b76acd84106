#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <vector>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

using X11PointerMonitorTest = testing::X11DesktopFixture;

TEST_F(X11PointerMonitorTest, MouseDownsAnywhereReachTheMonitorsOfTheRightKind) {
    ASSERT_NE(world->pointerMonitor(), nullptr);
    probe->createWindow(Rect(100, 100, 300, 200));
    auto panel = std::make_unique<Window>(
        world->ui(), WindowConfig{.title = "Panel",
                                  .style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                  .contentRect = world->screens().frameFromPixels(Rect(600, 100, 200, 100)),
                                  .level = WindowLevel::floating,
                                  .isPanel = true});
    panel->setContent(Text("Panel").frame(200, 100));
    panel->orderFront();
    ASSERT_NE(shown(*panel), nullptr);

    std::vector<MouseDownEvent> global, local;
    auto& monitors = world->ui().mouseEventMonitors();
    const auto globalToken = monitors.addGlobalMonitor([&](const MouseDownEvent& e) { global.push_back(e); });
    const auto localToken = monitors.addLocalMonitor([&](const MouseDownEvent& e) {
        local.push_back(e);
        return e;
    });

    struct Case {
        Point pixel;
        int button;
        bool inOwnWindow;
        std::optional<MouseDownEvent::Button> seen;
    };
    // Presses in another application's window reach the global monitors,
    // presses in this program's panel the local ones; the wheel is no press.
    const Case cases[] = {{{200, 150}, 1, false, MouseDownEvent::Button::left},
                          {{250, 200}, 3, false, MouseDownEvent::Button::right},
                          {{700, 150}, 1, true, MouseDownEvent::Button::left},
                          {{200, 150}, 4, false, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        global.clear();
        local.clear();
        const auto before = world->pointerMonitor()->pressCount();
        if (c.button == 1) probe->click(c.pixel.x, c.pixel.y);
        else probe->wheel(c.pixel.x, c.pixel.y, c.button, 1);
        if (!c.seen) {
            // A press of the first button afterwards shows the wheel's events went by.
            probe->click(c.pixel.x, c.pixel.y);
            ASSERT_TRUE(pump([&] { return world->pointerMonitor()->pressCount() == before + 1; }));
            ASSERT_EQ(global.size(), 1u);
            EXPECT_EQ(global[0].button, MouseDownEvent::Button::left);
            continue;
        }
        ASSERT_TRUE(pump([&] { return global.size() + local.size() == 1; }));
        const auto& seen = c.inOwnWindow ? local : global;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].button, *c.seen);
        EXPECT_EQ(seen[0].location, world->screens().pointFromPixels(c.pixel.x, c.pixel.y));
        EXPECT_EQ(seen[0].window, c.inOwnWindow ? panel.get() : nullptr);
    }
    monitors.removeMonitor(globalToken);
    monitors.removeMonitor(localToken);
}

}  // namespace
}  // namespace dravel
