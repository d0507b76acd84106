#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

TEST(SuggestionCoordinatorTest, ConstructionAdoptsCollaboratorStateAndInstallsCallbacks) {
    CoordinatorHarness h;
    h.defaults.set("dravelTotalAcceptedWordCount", platform::DefaultsValue(17));
    h.rebuild();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 17);
    h.defaults.set("dravelTotalAcceptedWordCount", platform::DefaultsValue(-4));
    h.rebuild();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 0);
    EXPECT_TRUE(h.inputMonitor.onEvent);
    EXPECT_TRUE(h.inputMonitor.onSuppressedSyntheticInput);
    EXPECT_TRUE(h.overlay.onStateChange);
    EXPECT_TRUE(h.visualContext.refreshContextProvider);
    // The focus model's first snapshot has no field, which turns predictions
    // off at once.
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("No focused text input."));
}

TEST(SuggestionCoordinatorTest, AcceptKeyIsConsumedOnlyWhileTheOverlayIsVisible) {
    CoordinatorHarness h;
    EXPECT_FALSE(h.inputMonitor.shouldConsumeAcceptKeyProvider());
    h.overlay.showSuggestion("world", SuggestionOverlayGeometry{});
    EXPECT_TRUE(h.inputMonitor.shouldConsumeAcceptKeyProvider());
    EXPECT_EQ(h.inputMonitor.acceptKeyNeeded.back(), true);
    h.overlay.hide("Overlay hidden because the test said so.");
    EXPECT_FALSE(h.inputMonitor.shouldConsumeAcceptKeyProvider());
    EXPECT_EQ(h.inputMonitor.acceptKeyNeeded.back(), false);
}

TEST(SuggestionCoordinatorTest, CallbacksOutlivingTheCoordinatorDoNothing) {
    CoordinatorHarness h;
    auto onEvent = h.inputMonitor.onEvent;
    auto consume = h.inputMonitor.shouldConsumeAcceptKeyProvider;
    auto refresh = h.visualContext.refreshContextProvider;
    h.coordinator.reset();
    CapturedInputEvent event;
    event.kind = CapturedInputEvent::Kind::acceptance;
    EXPECT_FALSE(onEvent(event));
    EXPECT_FALSE(consume());
    EXPECT_FALSE(refresh().has_value());
}

}  // namespace
}  // namespace dravel::testing
