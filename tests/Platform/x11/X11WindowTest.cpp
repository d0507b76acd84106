#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Platform/ui/DisplayLink.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <cmath>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

class X11WindowTest : public testing::X11DesktopFixture {
protected:
    std::unique_ptr<Window> titledWindow(Rect content) {
        return std::make_unique<Window>(
            world->ui(),
            WindowConfig{.title = "Plain",
                         .style = WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable,
                         .contentRect = content});
    }
};

TEST_F(X11WindowTest, TitledWindowsAskTheWindowManagerForTheirFrame) {
    auto w = titledWindow(Rect(100, 100, 300, 200));
    w->setContent(Text("Hello").frame(300, 200));
    w->makeKeyAndOrderFront();
    x11::X11Window* x = shown(*w);
    ASSERT_NE(x, nullptr);
    const xcb_window_t id = x->id();
    EXPECT_TRUE(x->isFramed());
    EXPECT_FALSE(probe->isOverrideRedirect(id));
    EXPECT_EQ(probe->title(id), "Plain");
    // The X window holds the content; the title bar is the manager's.
    EXPECT_EQ(probe->geometry(id), world->screens().pixelsFromFrame(w->contentRect()));
    // The Motif hints ask for a title bar and border with a close and a
    // minimise button; the size hints keep the content where it is put.
    const auto motif = probe->words(id, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_NE(motif[1] & (1u << 5), 0u) << "close";
    EXPECT_NE(motif[1] & (1u << 3), 0u) << "minimise";
    EXPECT_NE(motif[2] & (1u << 3), 0u) << "title bar";
    const auto hints = probe->words(id, "WM_NORMAL_HINTS");
    ASSERT_GE(hints.size(), 18u);
    EXPECT_NE(hints[0] & (1u << 9), 0u);
    EXPECT_EQ(hints[17], 10u) << "static gravity";
    EXPECT_EQ(probe->words(id, "_NET_WM_WINDOW_TYPE"), std::vector<std::uint32_t>{probe->atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    // What the window shows is its content alone: no buttons of its own.
    Renderer renderer(world->ui());
    auto onScreen = probe->image(id);
    auto content = renderer.drawWindow(*w, 1, WindowFrame::byDesktop);
    ASSERT_TRUE(onScreen && content);
    EXPECT_EQ(testing::differingPixels(*onScreen, *content, 6), 0);

    // Moved by the manager (or a person dragging its frame): the window's
    // content follows, and whoever saves its frame hears of it.
    int moves = 0;
    auto events = world->ui().windows().events().subscribe([&](const WindowEvent& e) {
        if (e.window == w.get() && e.kind == WindowEvent::Kind::moved) ++moves;
    });
    const Rect pixels = *probe->geometry(id);
    probe->configure(id, pixels.offsetBy(40, 30));
    const Rect movedContent = world->screens().frameFromPixels(pixels.offsetBy(40, 30));
    ASSERT_TRUE(pump([&] { return w->contentRect() == movedContent; })) << w->contentRect().minX();
    EXPECT_GT(moves, 0);

    // Miniaturised and back; the frame's close button closes it.
    w->miniaturize();
    ASSERT_TRUE(pump([&] { return !probe->isViewable(id); }));
    w->deminiaturize();
    ASSERT_TRUE(pump([&] { return !w->isMiniaturized() && probe->isViewable(id); }));
    probe->requestClose(id);
    ASSERT_TRUE(pump([&] { return w->isClosed(); }));
}

TEST_F(X11WindowTest, APointerDragsASliderAndTheWheelScrolls) {
    double value = 0;
    Binding<double> binding{[&] { return value; }, [&](const double& v) { value = v; }};
    std::vector<Node> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(Text("Row " + std::to_string(i)).frame(200, 20));
    auto w = titledWindow(Rect(100, 100, 240, 200));
    w->setContent(VStack(Slider(binding, 0, 100).frame(200, 24),
                         ScrollView(ScrollAxis::vertical, VStack(VStackProps{.spacing = 0}, std::move(rows)))
                             .frame(200, 120)));
    w->makeKeyAndOrderFront();
    ASSERT_NE(shown(*w), nullptr);
    Inspector inspect(world->ui());

    auto slider = inspect.find(*w, Query::ofKind(NodeKind::slider));
    ASSERT_TRUE(slider);
    const Rect track = world->screens().pixelsFromFrame(slider->screenFrame());
    probe->press(track.minX() + track.width() * 0.25, track.midY());
    probe->moveTo(track.minX() + track.width() * 0.75, track.midY());
    ASSERT_TRUE(pump([&] { return std::abs(value - 75) < 2; })) << value;
    probe->release();

    auto scroll = inspect.find(*w, Query::ofKind(NodeKind::scrollView));
    ASSERT_TRUE(scroll);
    const Point centre = pixelCentre(scroll->screenFrame());
    probe->wheel(centre.x, centre.y, 5, 2);
    ASSERT_TRUE(pump([&] { return scroll->node() && scroll->node()->scrollOffset.y == 80; }));
    // Rows scrolled out of sight are no longer under the pointer.
    auto first = inspect.find(*w, Query::withText("Row 0"));
    ASSERT_TRUE(first);
    EXPECT_LT(first->frame().maxY(), scroll->frame().minY() + 1);
}

// A person's pointer moves onto a button and clicks it before the program
// reads any of it; the button closes its window, which its owner lets go of
// as soon as the run loop is drained. The hover the move brings (which
// drains the loop) ends before the click is handled: nothing of the window
// is touched after it went.
TEST_F(X11WindowTest, EventsWaitForTheOneBeingHandled) {
    std::unique_ptr<Window> w = titledWindow(Rect(200, 200, 240, 120));
    bool hovered = false;
    w->setContent(VStack(Button("Close", [&] {
                             w->close();
                             world->runLoop().post([&] { w.reset(); });
                         }).onHover([&](bool inside) { hovered = inside; })));
    w->makeKeyAndOrderFront();
    ASSERT_NE(shown(*w), nullptr);
    const Point button = pixelCentre(Inspector(world->ui()).find(*w, Query::withText("Close"))->screenFrame());
    probe->moveTo(button.x - 60, button.y + 40);
    ASSERT_TRUE(pump([&] { return true; }));
    // Motion, press and release arrive together.
    probe->moveTo(button.x, button.y);
    probe->click(button.x, button.y);
    EXPECT_TRUE(pump([&] { return w == nullptr; }));
    EXPECT_TRUE(hovered);
}

// The pixels of the X window that differ from what the renderer draws of
// the same window (colour only: the server keeps no alpha).
int pixelsUnlikeTheRenderers(testing::XProbe& probe, Renderer& renderer, x11::X11Window& x) {
    auto onScreen = probe.image(x.id());
    auto drawn = renderer.drawWindow(x.window(), 1, x.isFramed() ? WindowFrame::byDesktop : WindowFrame::drawn);
    if (!onScreen || !drawn || onScreen->width != drawn->width || onScreen->height != drawn->height) return -1;
    int differing = 0;
    for (std::size_t i = 0; i < drawn->pixels.size(); ++i)
        differing += (onScreen->pixels[i] & 0xffffffu) != (drawn->pixels[i] & 0xffffffu);
    return differing;
}

TEST_F(X11WindowTest, AfterChangesTheWindowShowsWhatTheRendererDraws) {
    Published<std::string> title{std::string("Before")};
    Published<double> height{12.0};
    Published<bool> shown{true};
    auto w = titledWindow(Rect(100, 100, 260, 220));
    w->setContent(View("Changing", [&](ViewContext& ctx) {
        return VStack(Text(ctx.read(title)), Rectangle().fill(ui::Paint(ui::Color::gray())).frame(80, ctx.read(height)),
                      If(ctx.read(shown), Text("Goes away")), Text("Stays below"));
    }));
    w->makeKeyAndOrderFront();
    x11::X11Window* x = this->shown(*w);
    ASSERT_NE(x, nullptr);
    Renderer renderer(world->ui());
    ASSERT_TRUE(pump([&] { return pixelsUnlikeTheRenderers(*probe, renderer, *x) == 0; }));

    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a text", [&] { title.set("After a change"); }},
        {"a node grows", [&] { height.set(40); }},
        {"a node goes", [&] { shown.set(false); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const auto draws = x->drawCount();
        change();
        ASSERT_TRUE(pump([&] { return x->drawCount() > draws && !w->needsDisplay(); }));
        // Only the changed part was painted again and sent.
        ASSERT_TRUE(x->lastCopiedArea());
        EXPECT_LT(x->lastCopiedArea()->height(), world->screens().pixelsFromFrame(w->contentRect()).height());
        int differing = -1;
        EXPECT_TRUE(pump([&] { return (differing = pixelsUnlikeTheRenderers(*probe, renderer, *x)) == 0; }))
            << differing << " pixels differ";
    }
}

TEST_F(X11WindowTest, WindowsThatDoNotChangeMakeNoPassesAndSendNothing) {
    // An untitled panel, as the ghost text's is, and a titled window.
    Window panel(world->ui(), WindowConfig{.style = WindowStyle::borderless | WindowStyle::nonactivatingPanel,
                                           .contentRect = Rect(400, 300, 200, 40),
                                           .level = WindowLevel::floating,
                                           .isPanel = true});
    panel.setContent(Text("ghost").frame(200, 40));
    panel.orderFront();
    auto w = titledWindow(Rect(100, 100, 260, 220));
    w->setContent(Text("Still").frame(260, 220));
    w->makeKeyAndOrderFront();
    ASSERT_NE(shown(panel), nullptr);
    ASSERT_NE(shown(*w), nullptr);
    settleEvents();
    settleEvents();

    // Each round trip hands the program whatever its last pass made the
    // server send back (a property it wrote notifies its own window):
    // nothing, once nothing changes.
    const auto passes = world->windows().syncCount();
    xcb_connection_t* c = world->connection().xcb();
    const auto sequenceOfNewRequest = [&] {
        const auto cookie = xcb_get_input_focus(c);
        xcb_discard_reply(c, cookie.sequence);
        return cookie.sequence;
    };
    const auto sequence = sequenceOfNewRequest();
    for (int i = 0; i < 5; ++i) settleEvents();
    EXPECT_EQ(world->windows().syncCount(), passes);
    // The round trips' own requests are the only ones sent meanwhile.
    EXPECT_EQ(sequenceOfNewRequest(), sequence + 6);
    world->connection().flush();
}

TEST_F(X11WindowTest, DisplayLinksTickAtTheScreensRefreshRate) {
    const double rate = world->screens().refreshRate().value_or(60);
    EXPECT_EQ(world->ui().displayRefreshRate(), rate);
    int ticks = 0;
    ui::DisplayLink link(world->ui(), [&](MonotonicTime) { ++ticks; });
    link.start();
    world->ui().advance(std::chrono::seconds(1));
    EXPECT_NEAR(ticks, rate, 1);
}

}  // namespace
}  // namespace dravel
