#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/x11/X11AccessibilityBusName.h"
#include "Platform/x11/XcbReply.h"

#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::x11;

class X11AccessibilityBusNameTest : public testing::XvfbTest {
protected:
    std::optional<std::string> named(X11Connection& x) {
        XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            x.xcb(), xcb_get_property(x.xcb(), 0, x.root(), x.atom("AT_SPI_BUS"), XCB_ATOM_STRING, 0, 1024), nullptr)};
        if (!reply || reply->format != 8) return std::nullopt;
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    ManualClock clock;
    RunLoop loop{clock};
};

// The program names the accessibility bus on the root window while nothing
// else does, and takes the name away again when it ends; a name the desktop
// set is left as it is.
TEST_F(X11AccessibilityBusNameTest, NamesTheBusOnlyWhereNothingDoesAndTakesItsNameAway) {
    auto connection = X11Connection::open(loop);
    ASSERT_TRUE(connection) << connection.error();
    X11Connection& x = **connection;
    const std::string address = "unix:path=/tmp/a11y-bus,guid=0123";
    {
        X11AccessibilityBusName name(x, address);
        EXPECT_TRUE(name.named());
        EXPECT_EQ(named(x), address);
    }
    EXPECT_FALSE(named(x)) << "the name goes with the program";

    const std::string desktops = "unix:path=/tmp/desktops-bus";
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("AT_SPI_BUS"), XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(desktops.size()), desktops.data());
    {
        X11AccessibilityBusName name(x, address);
        EXPECT_FALSE(name.named());
        EXPECT_EQ(named(x), desktops);
    }
    EXPECT_EQ(named(x), desktops) << "the desktop's own name stays";
    xcb_delete_property(x.xcb(), x.root(), x.atom("AT_SPI_BUS"));

    X11AccessibilityBusName none(x, "");
    EXPECT_FALSE(none.named());
    EXPECT_FALSE(named(x));
}

}  // namespace
}  // namespace dravel
