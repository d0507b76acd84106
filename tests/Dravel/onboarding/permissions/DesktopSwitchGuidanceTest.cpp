// Where Accessibility is the desktop's accessibility switch, which Dravel
// may turn on itself (a Linux desktop): a request asks the user first and
// says what the switch does; there is no System Settings to guide through.

#include "GuidanceTestWorld.h"

#include "Dravel/onboarding/permissions/AccessibilitySwitchConsentPrompt.h"
#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"
#include "Dravel/onboarding/permissions/PermissionReminderView.h"
#include "Dravel/onboarding/permissions/WelcomePermissionStepView.h"

#include "Platform/permissions/PrivacyPermissions.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/Renderer.h"
#include "Platform/x11/LinuxDesktopWording.h"

#include "tests/Platform/x11/MacWords.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using platform::Rect;

// The desktop's switch, off to begin with; a request turns it on.
class DesktopSwitchPermissions final : public platform::PrivacyPermissions {
public:
    bool isProcessTrusted() const override { return switchOn; }
    bool preflightScreenCaptureAccess() const override { return true; }
    bool requestAccessibilityTrust() override {
        ++requests;
        switchOn = true;
        return switchOn;
    }
    platform::AccessibilityTrustRoad accessibilityTrustRoad() const override {
        return platform::AccessibilityTrustRoad::desktopSwitch;
    }

    bool switchOn = false;
    int requests = 0;
};

class DesktopSwitchGuidanceTest : public dravel::testing::GuidanceTestWorld {
protected:
    DesktopSwitchGuidanceTest() {
        guidance.reset();
        manager = std::make_unique<PermissionManager>(
            desktopPermissions, world.runLoop(), [](std::function<void()>) { return platform::Subscription(); },
            platform::Logger("com.dravel.app"));
        guidance = std::make_unique<PermissionGuidanceController>(*manager, desktopPermissions,
                                                                  world.desktop().workspace(),
                                                                  world.desktop().screenList(), world.capture(), ui,
                                                                  hostApp);
    }

    std::optional<NodeRef> find(const Query& q) { return inspect.find(q); }
    bool pressAllow() {
        auto allow = find(Query::id(OnboardingPermissionList::allowIdentifier(DravelPermissionKind::accessibility)));
        if (!allow || !allow->click()) return false;
        ui.flush();
        return true;
    }
    void settle() {
        advance(20ms);
        ui.flush();
    }

    DesktopSwitchPermissions desktopPermissions;
};

TEST_F(DesktopSwitchGuidanceTest, AllowAsksWhatTheSwitchDoesAndTurnsItOnOnlyWhenTheUserAgrees) {
    PermissionReminderView reminder(*manager, *guidance, [] {});
    Window window(ui, WindowConfig{.title = "Dravel", .contentRect = Rect(300, 200, 540, 420)});
    window.setContent(reminder.body());
    window.makeKeyAndOrderFront();
    ui.flush();
    // The reminder does not send the user to System Settings here.
    EXPECT_TRUE(find(Query::withText(PermissionReminderView::desktopSwitchSubtitle)));
    EXPECT_FALSE(find(Query::withText(PermissionReminderView::subtitle)));

    enum class Way { decline, closeWindow, turnOn };
    for (const Way way : {Way::decline, Way::closeWindow, Way::turnOn}) {
        SCOPED_TRACE(static_cast<int>(way));
        ASSERT_TRUE(pressAllow());
        // The question, and nothing changed or opened yet.
        ASSERT_NE(guidance->switchConsentWindow(), nullptr);
        ASSERT_TRUE(find(Query::id(dialogTitleIdentifier)));
        EXPECT_EQ(find(Query::id(dialogTitleIdentifier))->text(), AccessibilitySwitchConsentPrompt::title);
        EXPECT_EQ(find(Query::id(dialogMessageIdentifier))->text(), AccessibilitySwitchConsentPrompt::message);
        EXPECT_EQ(desktopPermissions.requests, 0);
        EXPECT_FALSE(guidance->isGuiding());
        EXPECT_TRUE(world.desktop().openedURLs().empty());

        switch (way) {
            case Way::decline:
                ASSERT_TRUE(find(Query::withText(AccessibilitySwitchConsentPrompt::declineButton))->click());
                break;
            case Way::closeWindow: guidance->switchConsentWindow()->close(); break;
            case Way::turnOn:
                ASSERT_TRUE(find(Query::withText(AccessibilitySwitchConsentPrompt::turnOnButton))->click());
                break;
        }
        settle();
        EXPECT_EQ(guidance->switchConsentWindow(), nullptr);
        EXPECT_FALSE(find(Query::id(dialogTitleIdentifier)));
        EXPECT_EQ(desktopPermissions.requests, way == Way::turnOn ? 1 : 0);
        EXPECT_EQ(manager->accessibilityGranted(), way == Way::turnOn);
    }
    // The card shows the grant, and the reminder's button says so.
    EXPECT_TRUE(find(Query::id(OnboardingPermissionList::doneIdentifier(DravelPermissionKind::accessibility))));
    EXPECT_EQ(find(Query::id(PermissionReminderView::buttonIdentifier))->title(), PermissionReminderView::doneTitle);
    EXPECT_FALSE(guidance->isGuiding());
    EXPECT_TRUE(world.desktop().openedURLs().empty());
    window.close();
}

TEST_F(DesktopSwitchGuidanceTest, StoppingTheGuidanceWithdrawsTheQuestion) {
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    ASSERT_NE(guidance->switchConsentWindow(), nullptr);
    guidance->stopGuidance();
    settle();
    EXPECT_EQ(guidance->switchConsentWindow(), nullptr);
    EXPECT_FALSE(find(Query::id(dialogTitleIdentifier)));
    EXPECT_EQ(desktopPermissions.requests, 0);
    EXPECT_FALSE(manager->accessibilityGranted());
}

// As the real desktop shows them: the permission step, the reminder and the
// question speak of this desktop, with no Mac and no System Settings in them.
TEST_F(DesktopSwitchGuidanceTest, TheStepTheReminderAndTheQuestionSpeakOfThisDesktop) {
    ui.setWording(platform::x11::LinuxDesktopWording::table());
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    Renderer renderer(ui);
    auto shows = [&](Window& window, const std::string& sample) {
        EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, window), ::testing::IsEmpty()) << sample;
        auto bitmap = renderer.drawWindow(window, 1);
        ASSERT_TRUE(bitmap) << sample;
        ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / (sample + ".png")));
    };

    Window step(ui, WindowConfig{.title = "Welcome", .contentRect = Rect(200, 200, 640, 560)});
    step.setContent(WelcomePermissionStepView(*manager, *guidance).body());
    step.makeKeyAndOrderFront();
    ui.flush();
    EXPECT_TRUE(inspect.find(step, Query::withText("Open Source models run on your computer. If "
                                                   "you choose an endpoint, enabled text context is sent to that "
                                                   "server.")));
    shows(step, "permission-step-linux");
    step.close();

    PermissionReminderView reminder(*manager, *guidance, [] {});
    Window window(ui, WindowConfig{.title = "Dravel", .contentRect = Rect(300, 200, 540, 420)});
    window.setContent(reminder.body());
    window.makeKeyAndOrderFront();
    ui.flush();
    shows(window, "permission-reminder-linux");
    ASSERT_TRUE(pressAllow());
    ASSERT_NE(guidance->switchConsentWindow(), nullptr);
    shows(*guidance->switchConsentWindow(), "accessibility-switch-question-linux");
    guidance->switchConsentWindow()->close();
    settle();
    window.close();
}

}  // namespace
}  // namespace dravel
