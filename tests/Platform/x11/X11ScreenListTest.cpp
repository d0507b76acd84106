#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/screens/Screens.h"
#include "Platform/x11/X11ScreenList.h"

#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace dravel
