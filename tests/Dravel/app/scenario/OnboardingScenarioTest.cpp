#include "AppScenarioFixture.h"

#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"

#include "Platform/ui/Window.h"

using namespace dravel;
using namespace dravel::scenario;

namespace {

class OnboardingScenario : public AppScenario {};

// A first launch opens the welcome window while suggestions already work;
// after onboarding is finished the next launch opens none.
TEST_F(OnboardingScenario, AFirstLaunchStartsOnboardingAndAFinishedOneDoesNot) {
    defaults.remove(OnboardingProgress::completedVersionKey);
    launchWriter();
    launch();
    auto& welcome = environment().welcomeCoordinator();
    ASSERT_TRUE(welcome.welcomeWindow());
    EXPECT_EQ(welcome.welcomeWindow()->title(), "Welcome to Dravel");
    EXPECT_TRUE(welcome.welcomeWindow()->isVisible());
    welcome.finishOnboarding();
    advance(10);
    EXPECT_FALSE(welcome.welcomeWindow());
    EXPECT_EQ(defaults.integer(OnboardingProgress::completedVersionKey), OnboardingProgress::currentVersion);

    delegate->applicationWillTerminate();
    advance(10);
    delegate.reset();
    launch();
    EXPECT_FALSE(environment().welcomeCoordinator().welcomeWindow());
}

}  // namespace
