#include "Dravel/input/PermissionHostApp.h"

#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

// The name the guidance shows: the display name, else the bundle name, else
// the bundle's file name without ".app"; the icon is the workspace's.
TEST(PermissionHostAppTest, TakesItsNameFromTheBundleAndItsIconFromTheWorkspace) {
    platform::ManualClock clock;
    sim::SimDesktop desktop(clock);
    desktop.install("com.dravel.app", "Dravel");
    struct Case {
        std::string displayName, name;
        std::string expected;
    };
    for (const Case& c : {Case{"Dravel Beta", "Dravel", "Dravel Beta"}, Case{"", "Dravel", "Dravel"},
                          Case{"", "", "Dravel"}}) {
        platform::BundleInfo bundle;
        bundle.name = c.name;
        if (!c.displayName.empty()) bundle.infoValues[std::string(platform::BundleInfo::displayNameKey)] = c.displayName;
        bundle.bundleURL = "/Applications/Dravel.app";
        const PermissionHostApp app(bundle, desktop.workspace());
        EXPECT_EQ(app.displayName, c.expected);
        EXPECT_EQ(app.bundleURL, std::filesystem::path("/Applications/Dravel.app"));
        EXPECT_EQ(app.icon, desktop.installedApplications().front().icon);
    }
    // A bundle the workspace does not know gets the generic icon.
    platform::BundleInfo elsewhere;
    elsewhere.bundleURL = "/opt/Other.app";
    EXPECT_EQ(PermissionHostApp(elsewhere, desktop.workspace()).icon, desktop.workspace().genericApplicationIcon());
}

}  // namespace
}  // namespace dravel
