#include "GuidanceTestWorld.h"

#include "Dravel/onboarding/permissions/SystemSettingsWindowLocator.h"

namespace dravel {
namespace {

using platform::Rect;
using Geometry = SystemSettingsWindowLocator::ScreenGeometry;

// The primary display (1440 x 900) with the menu bar left out of its
// visible frame.
Geometry primary() { return {Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876), Rect(0, 0, 1440, 900)}; }

TEST(SystemSettingsWindowLocatorTest, WindowListRectanglesLandOnTheScreenHoldingMostOfThem) {
    // A display above the primary one (negative window-list y) and one to
    // its right, lower down.
    const Geometry above{Rect(0, 900, 1920, 1080), Rect(0, 900, 1920, 1056), Rect(0, -1080, 1920, 1080)};
    const Geometry right{Rect(1440, 0, 1280, 800), Rect(1440, 0, 1280, 776), Rect(1440, 100, 1280, 800)};
    struct Case {
        const char* name;
        Rect windowBounds;
        std::optional<SystemSettingsWindowSnapshot> expected;
    };
    const Case cases[] = {
        {"primary", Rect(100, 150, 800, 600), SystemSettingsWindowSnapshot{Rect(100, 150, 800, 600), primary().visibleFrame}},
        {"above the primary", Rect(100, -1000, 800, 600),
         SystemSettingsWindowSnapshot{Rect(100, 1300, 800, 600), above.visibleFrame}},
        {"straddling, mostly right", Rect(1200, 200, 800, 500),
         SystemSettingsWindowSnapshot{Rect(1200, 200, 800, 500), right.visibleFrame}},
        // Far from every display: never taken as already in screen space.
        {"on no screen", Rect(5000, 5000, 800, 600), std::nullopt},
        {"not finite", Rect(std::nan(""), 10, 800, 600), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemSettingsWindowLocator::snapshot(c.windowBounds, {primary(), above, right}), c.expected)
            << c.name;
    }
}

TEST(SystemSettingsWindowLocatorTest, OnlyLargeEnoughOrdinaryWindowsOfSystemSettingsCount) {
    const std::int32_t settings = 77;
    struct Case {
        const char* name;
        platform::WindowListEntry entry;
        bool accepted;
    };
    const Case cases[] = {
        {"usable", {1, settings, 0, "System Settings", "Accessibility", Rect(10, 40, 321, 241)}, true},
        {"exactly 320 wide", {1, settings, 0, {}, {}, Rect(10, 40, 320, 600)}, false},
        {"exactly 240 tall", {1, settings, 0, {}, {}, Rect(10, 40, 600, 240)}, false},
        {"no width", {1, settings, 0, {}, {}, Rect(10, 40, 0, 600)}, false},
        {"another process", {1, 78, 0, {}, {}, Rect(10, 40, 800, 600)}, false},
        {"no owner", {1, std::nullopt, 0, {}, {}, Rect(10, 40, 800, 600)}, false},
        {"a sheet layer", {1, settings, 3, {}, {}, Rect(10, 40, 800, 600)}, false},
        {"no layer", {1, settings, std::nullopt, {}, {}, Rect(10, 40, 800, 600)}, false},
        {"no bounds", {1, settings, 0, {}, {}, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemSettingsWindowLocator::candidateSnapshot(c.entry, settings, {primary()}).has_value(), c.accepted)
            << c.name;
    }
}

class SystemSettingsWindowLocatorDesktopTest : public dravel::testing::GuidanceTestWorld {
protected:
    SystemSettingsWindowLocator locator{world.desktop().workspace(), world.desktop().screenList(), world.capture()};
};

TEST_F(SystemSettingsWindowLocatorDesktopTest, AnswersOnlyWhileSystemSettingsIsFrontmostWithItsLargestWindow) {
    EXPECT_FALSE(locator.locateSettingsWindow());  // not running

    ui.openURL(systemSettingsURL(DravelPermissionKind::screenRecording));
    world.systemSettings().moveWindow(Rect(100, 100, 400, 300));
    auto* settings = world.systemSettings().application();
    ASSERT_TRUE(settings);
    settings->addWindow("Another", Rect(200, 200, 800, 600));
    // A malformed entry in front of the list is skipped.
    world.capture().extraWindowListEntries.push_back({9, settings->processIdentifier(), 0, {}, {}, std::nullopt});

    const auto found = locator.locateSettingsWindow();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->frame, Rect(200, 900 - 200 - 600, 800, 600));
    EXPECT_EQ(found->visibleFrame, Rect(0, 0, 1440, 876));

    // Running, but another application is in front.
    world.desktop().activate(editorPid);
    EXPECT_FALSE(locator.isSystemSettingsFrontmost());
    EXPECT_FALSE(locator.locateSettingsWindow());
}

}  // namespace
}  // namespace dravel
