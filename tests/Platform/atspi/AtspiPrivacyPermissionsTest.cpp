// The desktop's accessibility switch as the process's Accessibility trust.

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/atspi/AtspiPrivacyPermissions.h"
#include "tests/support/desktop/AccessibleDesktop.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

using AtspiPrivacyPermissionsTest = testing::AccessibleDesktopTest;

TEST_F(AtspiPrivacyPermissionsTest, TrustFollowsTheSwitchAndTheRequestTurnsItOn) {
    AccessibilitySwitch desktopSwitch;
    AtspiPrivacyPermissions permissions;
    ASSERT_TRUE(desktopSwitch.setEnabled(false));
    EXPECT_EQ(desktopSwitch.isEnabled(), false);
    EXPECT_FALSE(permissions.isProcessTrusted());

    EXPECT_TRUE(permissions.requestAccessibilityTrust());
    EXPECT_EQ(desktopSwitch.isEnabled(), true);
    EXPECT_TRUE(permissions.isProcessTrusted());
}

}  // namespace
}  // namespace dravel::platform
