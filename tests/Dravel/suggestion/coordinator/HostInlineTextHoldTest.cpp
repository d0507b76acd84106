#include "tests/Dravel/suggestion/coordinator/CoordinatorTestHelpers.h"

#include <gtest/gtest.h>

#include "Platform/foundation/Text.h"

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHoldReason = "Overlay hidden while the app shows its own inline prediction or composes text.";

FocusedInputSnapshot composing(std::string preceding, long markedLength) {
    auto input = makeInput(preceding);
    const long end = static_cast<long>(platform::text::utf16Length(preceding));
    input.hostMarkedTextRange = TextRange{end - markedLength, markedLength};
    return input;
}

long holdLogs() { return static_cast<long>(stageRecords("host-marked-text-hold").size()); }
long releaseLogs() { return static_cast<long>(stageRecords("host-marked-text-released").size()); }

TEST(HostInlineTextHoldTest, HoldsOnceWhileTheHostComposesAndReleasesOnce) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello "));
    coordinatorLogs().clear();

    std::string text = "Hello ";
    for (int i = 0; i < 10; ++i) {
        text += "k";
        h.focusOn(composing(text, static_cast<long>(i + 1)));
        EXPECT_TRUE(h.focusController().isHoldingForHostMarkedText());
    }
    EXPECT_EQ(holdLogs(), 1);
    EXPECT_EQ(releaseLogs(), 0);
    const auto records = stageRecords("host-marked-text-hold");
    EXPECT_EQ(records[0].message, "Holding while the app shows its own inline prediction or composes text.");

    h.focusOn(makeInput("Hello \u304B"));
    EXPECT_FALSE(h.focusController().isHoldingForHostMarkedText());
    EXPECT_EQ(releaseLogs(), 1);
    EXPECT_EQ(stageRecords("host-marked-text-released")[0].message,
              "The app committed or dropped its own inline text; resuming.");
}

TEST(HostInlineTextHoldTest, AnEmptyMarkedRangeIsNoComposition) {
    CoordinatorHarness h;
    h.focusOn(composing("Hello ", 0));
    EXPECT_FALSE(h.focusController().isHoldingForHostMarkedText());

    h.focusOn(composing("Hello k", 1));
    ASSERT_TRUE(h.focusController().isHoldingForHostMarkedText());
    h.focusOn(composing("Hello k ", 0));
    EXPECT_FALSE(h.focusController().isHoldingForHostMarkedText());
}

TEST(HostInlineTextHoldTest, AHoldHidesTheSuggestionButKeepsTheSessionAndPhase) {
    CoordinatorHarness h;
    auto input = makeInput("Hello ");
    h.focusOn(input);
    // A suggestion generated for the field is on screen, and the pipeline is ready.
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    h.advance(1s);
    ASSERT_NE(h.engine.last(), nullptr);
    h.engine.complete(0, "world");
    h.advance(1s);
    ASSERT_TRUE(h.coordinator->overlayState().isVisible());
    ASSERT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());

    h.focusOn(composing("Hello w", 1));

    EXPECT_EQ(h.overlay.lastHideReason(), kHoldReason);
    EXPECT_FALSE(h.coordinator->overlayState().isVisible());
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());
}

TEST(HostInlineTextHoldTest, WithoutASessionTheHoldLeavesThePhaseIdleUnlessDisabled) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello "));
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    ASSERT_EQ(h.coordinator->state(), SuggestionPipelinePhase::debouncing());

    h.focusOn(composing("Hello k", 1));

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    EXPECT_FALSE(h.workController().hasPendingDebounce());
    h.advance(300ms);
    EXPECT_TRUE(h.engine.requests.empty());

    h.availability().disablePredictions("Dravel is temporarily paused.", false);
    ASSERT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is temporarily paused."));
    h.focusController().holdForHostMarkedText();
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is temporarily paused."));
}

TEST(HostInlineTextHoldTest, LeavingTheFieldReleasesTheHold) {
    struct Case {
        const char* name;
        FocusCapability capability;
    };
    const std::vector<Case> cases{
        {"supported without input", FocusCapability::supported()},
        {"unsupported without input", FocusCapability::unsupported("Missing text value.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.focusOn(composing("Hello k", 1));
        ASSERT_TRUE(h.focusController().isHoldingForHostMarkedText());
        coordinatorLogs().clear();

        FocusSnapshot away;
        away.applicationName = "Finder";
        away.bundleIdentifier = "com.example.finder";
        away.capability = c.capability;
        h.focus.publish(away);

        EXPECT_FALSE(h.focusController().isHoldingForHostMarkedText());
        EXPECT_EQ(releaseLogs(), 1);
        EXPECT_EQ(h.coordinator->state().kind, SuggestionPipelinePhase::Kind::disabled);
    }
}

TEST(HostInlineTextHoldTest, TheReleasingSnapshotIsReconciledAtOnce) {
    CoordinatorHarness h;
    auto input = makeInput("Hello ");
    h.focusOn(input);
    showSession(h, input, "world");
    h.focusOn(composing("Hello w", 1));
    ASSERT_FALSE(h.coordinator->overlayState().isVisible());

    // The host drops its composition: the kept suggestion comes back.
    h.focusOn(input);
    h.drain();

    EXPECT_FALSE(h.focusController().isHoldingForHostMarkedText());
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());
}

}  // namespace
}  // namespace dravel::testing
