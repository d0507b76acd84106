#include "Platform/services/PlatformServices.h"

#include "tests/Platform/x11/ClipboardPeer.h"
#include "tests/Platform/x11/X11DesktopFixture.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

using X11WorldServicesTest = X11DesktopFixture;

TEST_F(X11WorldServicesTest, TheApplicationIsHandedTheDesktopsClipboardCaptureAndPower) {
    const platform::PlatformServices services = world->services(4242);
    EXPECT_EQ(&services.pasteboard, &world->pasteboard());
    EXPECT_EQ(&services.capture, &world->capture());
    EXPECT_EQ(&services.power, &world->power());
    EXPECT_EQ(services.capture.currentProcessIdentifier(), 4242);
    EXPECT_TRUE(services.capture.preflightAccess());
    EXPECT_TRUE(services.permissions.preflightScreenCaptureAccess());

    ClipboardPeer other;
    other.own({{"UTF8_STRING", "copied elsewhere"}});
    EXPECT_EQ(services.pasteboard.string(), "copied elsewhere");
}

}  // namespace
}  // namespace dravel::testing
