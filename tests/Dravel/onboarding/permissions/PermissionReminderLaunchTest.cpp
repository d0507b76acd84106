#include "GuidanceTestWorld.h"

#include "Dravel/app/AppDelegate.h"
#include "Dravel/onboarding/permissions/PermissionReminderView.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace platform;
using platform::ui::Query;

// A later launch of the whole application: the reminder opens only once
// onboarding is completed for this version and while Accessibility is
// missing.
class PermissionReminderLaunchTest : public ::testing::Test {
protected:
    PermissionReminderLaunchTest() { dravel::testing::bootstrapTestLoggingOnce(); }
    std::unique_ptr<AppDelegate> launch(std::int64_t completedVersion, bool accessibility) {
        world.permissions().setAccessibility(accessibility);
        if (completedVersion > 0)
            defaults.setInteger(std::string(OnboardingProgress::completedVersionKey), completedVersion);
        auto delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(),
                                                                 world.clock(), world.runLoop(), defaults, loginItem,
                                                                 world.services(4242)});
        delegate->applicationDidFinishLaunching();
        world.ui().flush();
        return delegate;
    }
    std::vector<ui::Window*> reminderWindows() {
        std::vector<ui::Window*> out;
        for (auto* w : world.ui().windows().orderedWindows())
            if (w->title() == WelcomeCoordinator::reminderTitle) out.push_back(w);
        return out;
    }

    sim::SimWorld world;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
};

TEST_F(PermissionReminderLaunchTest, OpensOnlyAfterOnboardingWhileAccessibilityIsMissing) {
    struct Case {
        std::int64_t completedVersion;
        bool accessibility;
        bool reminder;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false}, Case{2, false, true}}) {
        auto delegate = launch(c.completedVersion, c.accessibility);
        EXPECT_EQ(reminderWindows().size(), c.reminder ? 1u : 0u) << c.completedVersion << c.accessibility;
        if (c.reminder) {
            // 540 wide, as tall as its content needs (420 at least).
            const Rect frame = delegate->environment().welcomeCoordinator().permissionReminderWindow()->frame();
            EXPECT_EQ(frame.width(), 540);
            EXPECT_GE(frame.height(), 420);
        }
        delegate->applicationWillTerminate();
        delegate.reset();
        world.ui().flush();
    }
}

// The reminder's cards start the shared guidance; its button, or closing the
// window, ends it along with the window.
TEST_F(PermissionReminderLaunchTest, DismissingOrClosingTheReminderEndsTheGuidance) {
    for (bool viaButton : {true, false}) {
        auto delegate = launch(2, false);
        auto& environment = delegate->environment();
        ui::Inspector inspect(world.ui());
        auto allow = inspect.find(Query::id("permission.allow.Privacy_Accessibility"));
        ASSERT_TRUE(allow);
        ASSERT_TRUE(allow->click());
        world.ui().flush();
        ASSERT_TRUE(environment.permissionGuidanceController().isGuiding());

        if (viaButton) {
            auto button = inspect.find(Query::id(PermissionReminderView::buttonIdentifier));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->title(), "I'll do this later");
            ASSERT_TRUE(button->click());
        } else {
            environment.welcomeCoordinator().permissionReminderWindow()->close();
        }
        world.ui().flush();
        EXPECT_FALSE(environment.permissionGuidanceController().isGuiding()) << viaButton;
        EXPECT_TRUE(reminderWindows().empty()) << viaButton;
        EXPECT_EQ(environment.welcomeCoordinator().permissionReminderWindow(), nullptr);
        delegate->applicationWillTerminate();
        delegate.reset();
        world.ui().flush();
    }
}

// The menu bar's "Grant" rows reach the same guidance: System Settings opens
// at the pane and the card flies out of the row's button.
TEST_F(PermissionReminderLaunchTest, TheMenuBarRowsStartTheSharedGuidance) {
    auto delegate = launch(2, false);
    delegate->environment().welcomeCoordinator().dismissPermissionReminder();
    auto& scene = delegate->menuBarScene();
    scene.toggleWindow();
    world.ui().flush();
    ASSERT_NE(scene.menuBarWindow(), nullptr);
    ui::Inspector inspect(world.ui());
    auto grants = inspect.findAll(*scene.menuBarWindow(), Query::withText("Grant"));
    ASSERT_EQ(grants.size(), 2u);
    ASSERT_TRUE(grants[1].click());
    world.ui().flush();
    auto& guidance = delegate->environment().permissionGuidanceController();
    EXPECT_EQ(guidance.guidedPermission(), DravelPermissionKind::screenRecording);
    EXPECT_EQ(world.systemSettings().pane(), std::optional<std::string>("Privacy_ScreenCapture"));
    ASSERT_TRUE(guidance.overlay()->launchAnimation());
    EXPECT_EQ(guidance.overlay()->launchAnimation()->fromFrame, grants[1].screenFrame());
    delegate->applicationWillTerminate();
}

}  // namespace
}  // namespace dravel
