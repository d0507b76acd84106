#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace dravel::testing {
namespace {

// The root window's size on `display`; 0x0 when nothing answers there.
std::pair<int, int> rootSize(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    std::pair<int, int> size{0, 0};
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        size = {screen->width_in_pixels, screen->height_in_pixels};
    }
    xcb_disconnect(connection);
    return size;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(XvfbSessionTest, TwoSessionsServeTheirOwnDisplaysAndTheEnvironmentComesBack) {
    const std::string displayBefore = environment("DISPLAY");
    const std::string busBefore = environment("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtimeBefore = environment("XDG_RUNTIME_DIR");
    std::string firstDisplay;
    {
        XvfbSession first({.width = 800, .height = 600});
        ASSERT_TRUE(first.ready()) << first.error();
        firstDisplay = first.display();
        EXPECT_EQ(environment("DISPLAY"), first.display());
        EXPECT_EQ(environment("DBUS_SESSION_BUS_ADDRESS"), first.busAddress());
        const std::string firstRuntime = environment("XDG_RUNTIME_DIR");
        EXPECT_NE(firstRuntime, runtimeBefore);
        {
            XvfbSession second({.width = 640, .height = 480});
            ASSERT_TRUE(second.ready()) << second.error();
            EXPECT_NE(second.display(), first.display());
            EXPECT_NE(second.busAddress(), first.busAddress());
            EXPECT_NE(environment("XDG_RUNTIME_DIR"), firstRuntime);
            EXPECT_EQ(rootSize(first.display()), std::make_pair(800, 600));
            EXPECT_EQ(rootSize(second.display()), std::make_pair(640, 480));
        }
        EXPECT_EQ(environment("DISPLAY"), first.display());
        EXPECT_EQ(environment("XDG_RUNTIME_DIR"), firstRuntime);
    }
    EXPECT_EQ(environment("DISPLAY"), displayBefore);
    EXPECT_EQ(environment("XDG_RUNTIME_DIR"), runtimeBefore);
    EXPECT_EQ(environment("DBUS_SESSION_BUS_ADDRESS"), busBefore);
    // The server has gone with its session. (Another test's server may take
    // the freed display number at once, but not with this screen size.)
    EXPECT_NE(rootSize(firstDisplay), std::make_pair(800, 600));
}

}  // namespace
}  // namespace dravel::testing
