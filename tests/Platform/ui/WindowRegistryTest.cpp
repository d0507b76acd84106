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

TEST_F(WindowRegistryTest, AWindowIsOnTheScreenThatHoldsMostOfItAndTheMainScreenIsTheKeyWindows) {
    ui.windows().setScreenFrame(Rect(0, 0, 1440, 900));
    const WindowScreen right{Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1050)};
    ui.windows().setOtherScreens({right});
    Window w(ui, WindowConfig{.title = "Welcome", .contentRect = Rect(0, 0, 400, 300)});
    struct Case {
        Rect frame;
        std::optional<Rect> screen;
    };
    for (const Case& c : {Case{Rect(100, 100, 400, 300), Rect(0, 0, 1440, 900)},
                          Case{Rect(1300, 100, 400, 300), right.frame},  // 260 of 400 points on the right
                          Case{Rect(1200, 100, 400, 300), Rect(0, 0, 1440, 900)},
                          Case{Rect(-900, 100, 400, 300), std::nullopt}}) {
        w.setFrame(c.frame);
        const auto screen = w.screen();
        EXPECT_EQ(screen ? std::optional(screen->frame) : std::nullopt, c.screen) << c.frame.minX();
    }
    EXPECT_EQ(ui.windows().mainScreen().frame, Rect(0, 0, 1440, 900)) << "no key window: the primary";
    w.setFrame(Rect(2000, 100, 400, 300));
    w.makeKeyAndOrderFront();
    EXPECT_EQ(ui.windows().mainScreen(), right);
    ui.windows().setOtherScreens({});
}

TEST_F(WindowRegistryTest, TitleBarChromeAndDraggingByTheBackground) {
    Window plain(ui, WindowConfig{.title = "Plain", .contentRect = Rect(0, 0, 400, 300)});
    Window chromeless(ui, WindowConfig{.title = "Chromeless",
                                       .style = WindowStyle::titled | WindowStyle::fullSizeContentView,
                                       .contentRect = Rect(0, 0, 400, 300),
                                       .titleVisibility = TitleVisibility::hidden,
                                       .titlebarAppearsTransparent = true,
                                       .isMovableByWindowBackground = true});
    for (Window* w : {&plain, &chromeless}) {
        // The content is laid out below the title bar either way.
        EXPECT_EQ(w->frame().size, (Size{400, 300 + Window::titleBarHeight})) << w->title();
        EXPECT_EQ(w->contentRect().size, (Size{400, 300})) << w->title();
    }
    EXPECT_EQ(plain.contentViewFrame(), plain.contentRect());
    EXPECT_EQ(chromeless.contentViewFrame(), chromeless.frame());

    const Rect plainFrame = plain.frame(), chromelessFrame = chromeless.frame();
    EXPECT_FALSE(plain.dragBackground(Point{10, 20}));
    EXPECT_EQ(plain.frame(), plainFrame);
    EXPECT_TRUE(chromeless.dragBackground(Point{10, 20}));
    EXPECT_EQ(chromeless.frame(), Rect(chromelessFrame.minX() + 10, chromelessFrame.minY() + 20, 400, 328));

    chromeless.setFrame(Rect(0, 0, 400, 400), true);
    EXPECT_TRUE(chromeless.lastFrameChangeAnimated());
    chromeless.setFrame(Rect(0, 0, 400, 420));
    EXPECT_FALSE(chromeless.lastFrameChangeAnimated());
}

}  // namespace dravel::platform::ui::testing
