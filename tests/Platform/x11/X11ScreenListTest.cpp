#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/screens/Screens.h"
#include "Platform/x11/X11ScreenList.h"

#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::x11;

class X11ScreenListTest : public testing::XvfbTest {
protected:
    ManualClock clock;
    RunLoop loop{clock};
};

// Sets the desktop's resolution the way a settings daemon does.
void setResources(X11Connection& connection, const std::string& resources) {
    xcb_change_property(connection.xcb(), XCB_PROP_MODE_REPLACE, connection.root(), XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(resources.size()), resources.data());
    connection.flush();
}

TEST_F(X11ScreenListTest, TheScreenAndItsScaleComeFromTheDisplay) {
    auto connection = X11Connection::open(loop);
    ASSERT_TRUE(connection) << connection.error();
    struct Case {
        std::string resources;
        double scale;
    };
    const Case cases[] = {{"", 1}, {"Xft.dpi:\t192\n", 2}, {"Xft.antialias: 1\nXft.dpi: 144\n", 1.5}};
    for (const auto& c : cases) {
        setResources(**connection, c.resources);
        X11ScreenList screens(**connection);
        SCOPED_TRACE(c.resources);
        ASSERT_EQ(screens.screens().size(), 1u);
        const Screen screen = screens.screens().front();
        const double w = session().options().width / c.scale, h = session().options().height / c.scale;
        EXPECT_EQ(screen.frame, Rect(0, 0, w, h));
        EXPECT_EQ(screen.backingScaleFactor, c.scale);
        ASSERT_TRUE(screen.displayNumber);
        EXPECT_EQ(screens.displayBounds(*screen.displayNumber), Rect(0, 0, w, h));
        // A window's frame (y up) and its pixels (y down) map both ways.
        const Rect frame(10, 20, 300, 200);
        const Rect pixels = screens.pixelsFromFrame(frame);
        EXPECT_EQ(pixels, Rect(10 * c.scale, session().options().height - 220 * c.scale, 300 * c.scale, 200 * c.scale));
        EXPECT_EQ(screens.frameFromPixels(pixels), frame);
    }
}

// The resolution Qt sizes its fonts at: Xft.dpi where the desktop sets a
// sensible one, else the screen's pixels over its millimetres.
TEST(X11ScreenListResolutionTest, XftDpiElseTheScreensOwnSize) {
    struct Case {
        const char* resources;
        double pixels, millimetres, dotsPerInch;
    };
    const Case cases[] = {
        {"", 1600, 406.4, 100},
        {"Xft.antialias: 1\nXft.dpi:\t120\nXft.hinting: 1\n", 1600, 406.4, 120},
        {"Xft.dpi: 144", 1600, 406.4, 144},
        {"Xft.dpi: 0\n", 1920, 508, 96},
        {"", 1600, 0, 96},
        {"", 1600, 1, 96},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(X11ScreenList::dotsPerInch(c.resources, c.pixels, c.millimetres), c.dotsPerInch, 0.01)
            << c.resources << " " << c.pixels << "/" << c.millimetres;
    }
}

TEST_F(X11ScreenListTest, TheDisplaysResolutionIsReadFromIt) {
    auto connection = X11Connection::open(loop);
    ASSERT_TRUE(connection) << connection.error();
    const auto* screen = (*connection)->screen();
    const double own = screen->width_in_pixels * 25.4 / screen->width_in_millimeters;
    setResources(**connection, "");
    EXPECT_NEAR(X11ScreenList(**connection).toolkitDotsPerInch(), own, 0.01);
    setResources(**connection, "Xft.dpi:\t110\n");
    EXPECT_EQ(X11ScreenList(**connection).toolkitDotsPerInch(), 110);
    setResources(**connection, "");
}

TEST_F(X11ScreenListTest, AChangedScaleIsAnnounced) {
    auto connection = X11Connection::open(loop);
    ASSERT_TRUE(connection) << connection.error();
    setResources(**connection, "");
    X11ScreenList screens(**connection);
    int changes = 0;
    auto subscription = screens.onScreenParametersChanged([&] { ++changes; });
    setResources(**connection, "Xft.dpi: 192\n");
    ASSERT_TRUE(loop.runUntil([&] { return changes == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(screens.scale(), 2);
}

void setCardinals(X11Connection& connection, xcb_window_t window, const char* name, xcb_atom_t type,
                  const std::vector<std::uint32_t>& values) {
    if (values.empty()) {
        xcb_delete_property(connection.xcb(), window, connection.atom(name));
    } else {
        xcb_change_property(connection.xcb(), XCB_PROP_MODE_REPLACE, window, connection.atom(name), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    }
    connection.flush();
}

// A dock of a panel program: a window listed among the clients that
// reserves a strut.
xcb_window_t dock(X11Connection& connection, const std::vector<std::uint32_t>& partialStrut) {
    const xcb_window_t w = xcb_generate_id(connection.xcb());
    xcb_create_window(connection.xcb(), XCB_COPY_FROM_PARENT, w, connection.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    setCardinals(connection, w, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, partialStrut);
    return w;
}

// Each screen's visible frame is the work area the window manager reports
// for the current desktop, less the struts of panels on that screen; it is
// the whole screen where the desktop reserves nothing, and a change of any
// of them is announced.
TEST_F(X11ScreenListTest, EachScreensVisibleFrameIsItsWorkArea) {
    auto connection = X11Connection::open(loop);
    ASSERT_TRUE(connection) << connection.error();
    X11Connection& x = **connection;
    setResources(x, "");
    const double w = session().options().width, h = session().options().height;
    X11ScreenList screens(x);
    ASSERT_EQ(screens.screens().size(), 1u);
    EXPECT_EQ(screens.screens().front().visibleFrame, Rect(0, 0, w, h)) << "no window manager: the whole screen";
    int changes = 0;
    auto subscription = screens.onScreenParametersChanged([&] { ++changes; });

    // A top bar of 30 pixels, as the window manager works it out; the second
    // desktop has a 40 pixel dock at its left too.
    setCardinals(
        x, x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL,
        {0, 30, std::uint32_t(w), std::uint32_t(h - 30), 40, 30, std::uint32_t(w - 40), std::uint32_t(h - 30)});
    ASSERT_TRUE(loop.runUntil([&] { return changes == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(screens.screens().front().visibleFrame, Rect(0, 0, w, h - 30)) << "y up: the bar is at the top";
    EXPECT_EQ(screens.workArea(), Rect(0, 0, w, h - 30));
    setCardinals(x, x.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, {1});
    ASSERT_TRUE(loop.runUntil([&] { return changes == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(screens.screens().front().visibleFrame, Rect(40, 0, w - 40, h - 30));

    // A panel's strut at the bottom, which the window manager has not
    // worked into its work area yet.
    const xcb_window_t panel = dock(x, {0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, std::uint32_t(w - 1)});
    setCardinals(x, x.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, {panel});
    ASSERT_TRUE(loop.runUntil([&] { return changes == 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(screens.screens().front().visibleFrame, Rect(40, 50, w - 40, h - 80));

    for (const char* name : {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_CLIENT_LIST"})
        setCardinals(x, x.root(), name, XCB_ATOM_CARDINAL, {});
    xcb_destroy_window(x.xcb(), panel);
    ASSERT_TRUE(loop.runUntil([&] { return screens.screens().front().visibleFrame == Rect(0, 0, w, h); },
                              std::chrono::seconds(10)));
}

// With two monitors side by side, a panel's strut counts only on the
// monitor it reaches into, and the window manager's work area (which spans
// every monitor) only where it overlaps the monitor.
TEST(X11ScreenListWorkAreaTest, AStrutCountsOnTheMonitorItReachesInto) {
    using Edge = X11ScreenList::Strut::Edge;
    // Two monitors of 1920 x 1080 and 1280 x 1024, tops aligned.
    const Rect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    const double rootWidth = 3200, rootHeight = 1080;
    struct Case {
        const char* name;
        Rect monitor;
        std::optional<Rect> workArea;
        std::vector<X11ScreenList::Strut> struts;
        Rect expected;
    };
    const Case cases[] = {
        {"nothing reserved", left, std::nullopt, {}, left},
        {"a bottom panel on the left monitor",
         left,
         std::nullopt,
         {{Edge::bottom, 40, 0, 1919}},
         Rect(0, 0, 1920, 1040)},
        {"the same panel leaves the right monitor", right, std::nullopt, {{Edge::bottom, 40, 0, 1919}}, right},
        // A panel at the bottom of the shorter right monitor reserves from the
        // root's bottom edge: 56 below the monitor and 32 on it.
        {"a panel on the shorter monitor's bottom",
         right,
         std::nullopt,
         {{Edge::bottom, 88, 1920, 3199}},
         Rect(1920, 0, 1280, 992)},
        {"a top bar across both", right, std::nullopt, {{Edge::top, 24, 0, 3199}}, Rect(1920, 24, 1280, 1000)},
        {"a dock at the root's left edge", left, std::nullopt, {{Edge::left, 48, 0, 1079}}, Rect(48, 0, 1872, 1080)},
        {"that dock is not on the right monitor", right, std::nullopt, {{Edge::left, 48, 0, 1079}}, right},
        {"a right-edge dock on the right monitor",
         right,
         std::nullopt,
         {{Edge::right, 60, 0, 1023}},
         Rect(1920, 0, 1220, 1024)},
        {"the work area's part on the monitor", left, Rect(0, 30, 3200, 1050), {}, Rect(0, 30, 1920, 1050)},
        {"a work area off the monitor says nothing", right, Rect(0, 0, 1900, 1080), {}, right},
        {"struts that leave nothing are not believed", left, std::nullopt, {{Edge::left, 2000, 0, 1079}}, left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11ScreenList::usablePart(c.monitor, c.workArea, c.struts, rootWidth, rootHeight), c.expected)
            << c.name;
}

}  // namespace
}  // namespace dravel
