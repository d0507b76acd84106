#include "UITestSupport.h"

namespace dravel::platform::ui::testing {

using WindowRegistryTest = UITestBase;

TEST_F(WindowRegistryTest, OrdersByLevelTracksKeyAndMainAndRunsCloseCallbacks) {
    Window normal(ui, WindowConfig{.title = "Settings"});
    Window panel(ui, WindowConfig{.title = "Overlay",
                                  .style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                  .level = WindowLevel::statusBar,
                                  .isPanel = true});
    Window other(ui, WindowConfig{.title = "Welcome"});
    normal.makeKeyAndOrderFront();
    panel.orderFront();
    other.makeKeyAndOrderFront();

    auto ordered = ui.windows().orderedWindows();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0], &panel);
    EXPECT_EQ(ordered[1], &other);
    EXPECT_EQ(ordered[2], &normal);
    EXPECT_TRUE(other.isKey());
    EXPECT_TRUE(other.isMain());
    EXPECT_FALSE(normal.isKey());

    panel.makeKey();  // a non-activating panel takes key without becoming main
    EXPECT_TRUE(panel.isKey());
    EXPECT_TRUE(other.isMain());
    EXPECT_TRUE(panel.isNonActivating());

    int closes = 0;
    auto sub = other.onClose([&] { ++closes; });
    other.close();
    other.close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(ui.windows().orderedWindows().size(), 2u);

    panel.setAlpha(0);
    EXPECT_EQ(ui.windows().windowAt({panel.frame().midX(), panel.frame().midY()}), &normal);
}

TEST_F(WindowRegistryTest, FramesAndContentRectsFollowTheStyle) {
    Window titled(ui, WindowConfig{.title = "T", .contentRect = Rect(10, 20, 300, 200)});
    EXPECT_EQ(titled.frame(), Rect(10, 20, 300, 228));
    EXPECT_EQ(titled.contentRect(), Rect(10, 20, 300, 200));
    titled.setStyleMask(WindowStyle::borderless);
    EXPECT_EQ(titled.frame(), Rect(10, 20, 300, 200));
    std::vector<WindowEvent::Kind> events;
    auto sub = ui.windows().events().subscribe([&](const WindowEvent& e) { events.push_back(e.kind); });
    titled.setFrameTopLeft({0, 900});
    EXPECT_EQ(titled.frame(), Rect(0, 700, 300, 200));
    EXPECT_EQ(events, (std::vector<WindowEvent::Kind>{WindowEvent::Kind::moved}));
}

}  // namespace dravel::platform::ui::testing
