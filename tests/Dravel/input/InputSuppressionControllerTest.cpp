#include "Dravel/input/InputSuppressionController.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

struct SuppressionFixture : ::testing::Test {
    platform::ManualClock clock;
    std::shared_ptr<platform::CapturingLogHandler> logs = std::make_shared<platform::CapturingLogHandler>();
    InputSuppressionController controller{clock, platform::Logger("com.dravel.app", logs)};

    platform::Event marked(std::int64_t marker, std::int64_t pid) {
        platform::Event e(platform::EventType::keyDown, 0);
        e.setIntegerValueField(platform::EventField::eventSourceUserData, marker);
        e.setIntegerValueField(platform::EventField::eventSourceUnixProcessID, pid);
        return e;
    }
};
using InputSuppressionControllerTest = SuppressionFixture;

TEST_F(InputSuppressionControllerTest, AnnouncedKeyDownIsUsedOnceWithinTheWindow) {
    controller.registerSyntheticInsertion(1);
    EXPECT_TRUE(logs->contains("Suppression armed for 1 synthetic key event(s)"));
    clock.setWithoutFiring(clock.now() + 500ms);
    EXPECT_TRUE(controller.consumeExpectedSyntheticKeyDown());
    EXPECT_FALSE(controller.consumeExpectedSyntheticKeyDown());
}

TEST_F(InputSuppressionControllerTest, LateKeyDownIsNotCountedAndClearsTheCount) {
    controller.registerSyntheticInsertion(2);
    clock.setWithoutFiring(clock.now() + 1200ms);
    EXPECT_FALSE(controller.consumeExpectedSyntheticKeyDown());
    EXPECT_EQ(controller.remainingKeyDownSuppressions(), 0);
}

TEST_F(InputSuppressionControllerTest, AnnouncementsInAnOpenWindowAddUp) {
    controller.registerSyntheticInsertion(1);
    clock.setWithoutFiring(clock.now() + 800ms);
    controller.registerSyntheticInsertion(3);
    EXPECT_EQ(controller.remainingKeyDownSuppressions(), 4);
    EXPECT_EQ(controller.suppressionExpiry(), clock.now() + 1s);
    controller.registerSyntheticInsertion(0);
    controller.registerSyntheticInsertion(-2);
    EXPECT_TRUE(logs->contains("Suppression armed for -2 synthetic key event(s)"));
    EXPECT_EQ(controller.remainingKeyDownSuppressions(), 4);
    clock.setWithoutFiring(clock.now() + 1001ms);
    controller.registerSyntheticInsertion(0);
    EXPECT_EQ(controller.remainingKeyDownSuppressions(), 0);
}

TEST_F(InputSuppressionControllerTest, MarkerIsRecognisedFromThisProcessOrNone) {
    const auto marker = InputSuppressionController::syntheticEventMarker();
    EXPECT_GT(marker, 0);
    EXPECT_TRUE(controller.isSynthetic(marked(marker, 0)));
    EXPECT_TRUE(controller.isSynthetic(marked(marker, InputSuppressionController::ownProcessIdentifier())));
    EXPECT_FALSE(controller.isSynthetic(marked(0, 0)));
    EXPECT_FALSE(logs->contains("Ignored the synthetic-event marker on an event from pid 4242"));
    EXPECT_FALSE(controller.isSynthetic(marked(marker, 4242)));
    EXPECT_TRUE(logs->contains("Ignored the synthetic-event marker on an event from pid 4242"));
}

}  // namespace
}  // namespace dravel
