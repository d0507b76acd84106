#include "Platform/power/Power.h"
#include "Platform/services/PlatformServices.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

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

// The program's windows use the words of a Linux desktop, and no system
// inline predictions are reported: Linux has none that would take Tab.
TEST_F(X11WorldServicesTest, TheWindowsSpeakOfThisDesktopWhereNoSystemPredictionsCompete) {
    using namespace platform::ui;
    const platform::PlatformServices services = world->services(4242);
    EXPECT_FALSE(services.inlinePrediction.isAutomaticInlinePredictionEnabled());

    Window window(world->ui(), WindowConfig{.title = "Models", .contentRect = platform::Rect(100, 100, 420, 80)});
    window.setContent(Text("Models are stored locally on your Mac. Press \u2318F to search.")
                          .accessibilityIdentifier("note")
                          .padding());
    window.makeKeyAndOrderFront();
    ASSERT_NE(shown(window), nullptr);
    auto note = Inspector(world->ui()).find(window, Query::id("note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Models are stored locally on your computer. Press Ctrl+F to search.");
}

}  // namespace
}  // namespace dravel::testing
