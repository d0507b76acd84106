// The welcome window as the real desktop shows it: every step in the words
// of a Linux desktop, with no Mac, no menu bar and no system inline
// predictions to turn off.

#include "OnboardingFixture.h"

#include "Platform/x11/LinuxDesktopWording.h"

#include "tests/Platform/x11/MacWords.h"

#include <gmock/gmock.h>

namespace dravel {
namespace {

using namespace platform::ui;

using OnboardingLinuxWordingTest = OnboardingFixture;

TEST_F(OnboardingLinuxWordingTest, EveryStepSaysWhatIsTrueOnLinux) {
    ui.setWording(platform::x11::LinuxDesktopWording::table());
    world.power().inlinePrediction = false;
    grantAccessibility();
    build(4 * GiB);
    openWelcome(4 * GiB);
    auto expectLinuxWords = [&](const std::string& step) {
        EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, window()), ::testing::IsEmpty()) << step;
    };
    expectLinuxWords("welcome");
    EXPECT_TRUE(find(Query::withText("Ghost-text autocomplete in every app,\ngenerated entirely on your computer.")));
    ASSERT_TRUE(click("onboarding.welcome.getStarted"));
    expectLinuxWords("permissions");
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    expectLinuxWords("template");
    ASSERT_TRUE(click("onboarding.template.quick.choose"));
    pumpUntil([&] { return flow().templateDownloadState()->kind == ModelDownloadState::Kind::downloaded; });
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    expectLinuxWords("personalize");
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    expectLinuxWords("keybind");
    EXPECT_FALSE(find(Query::id("onboarding.inlinePredictionCallout")));
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    ui.advance(std::chrono::seconds(3));
    ui.flush();
    expectLinuxWords("done");
    window().close();
    runLoop.drain();
}

}  // namespace
}  // namespace dravel
