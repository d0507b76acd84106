#include "tests/Dravel/suggestion/coordinator/CoordinatorLifecycleProbe.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRetiredReason = "Overlay hidden because screen context changed.";

FocusedInputIdentity identityOf(const FocusedInputSnapshot& input) {
    return {input.elementIdentifier, input.focusChangeSequence};
}

long retirements(const CoordinatorHarness& h) { return countOf(h.overlay.hideReasons, kRetiredReason); }

// An acceptance `milliseconds` (and half a millisecond more) ago.
void acceptedAgo(CoordinatorHarness& h, double milliseconds) {
    Probe::lastAcceptanceAt(*h.coordinator) = Probe::uptimeSeconds(*h.coordinator) - (milliseconds + 0.5) / 1000.0;
}

TEST(ScreenContextChangeTest, AReportJustAfterAnAcceptIsHeldUntilTheHoldHasPassed) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    acceptedAgo(h, 200);
    coordinatorLogs().clear();

    h.visualContext.onInjectedContextReady(identityOf(input));

    const auto held = stageRecords("screen-context-held");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].message, "Deferred a screen-context change for 300ms after an accept.");
    EXPECT_EQ(retirements(h), 0);
    EXPECT_TRUE(h.coordinator->overlayState().isVisible());

    h.advance(299ms);
    EXPECT_EQ(retirements(h), 0);
    h.advance(1ms);
    EXPECT_EQ(retirements(h), 1);
    EXPECT_FALSE(h.interactionState.tracked.has_value());
    EXPECT_FALSE(Probe::hasDeferredRetirement(*h.coordinator));
}

TEST(ScreenContextChangeTest, AReportOutsideTheHoldRetiresAtOnce) {
    struct Case {
        const char* name;
        std::optional<double> acceptedMillisecondsAgo;
    };
    for (const auto& c : std::vector<Case>{{"no acceptance since launch", std::nullopt}, {"500 ms after", 500},
                                          {"two seconds after", 2000}}) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        auto input = makeInput("Hello there ");
        h.focusOn(input);
        showSession(h, input, "my friend");
        if (c.acceptedMillisecondsAgo) acceptedAgo(h, *c.acceptedMillisecondsAgo);
        coordinatorLogs().clear();

        h.visualContext.onInjectedContextReady(identityOf(input));

        EXPECT_EQ(retirements(h), 1);
        EXPECT_TRUE(stageRecords("screen-context-held").empty());
        EXPECT_FALSE(h.coordinator->overlayState().isVisible());
    }
}

TEST(ScreenContextChangeTest, ALaterReportDuringTheHoldReplacesThePendingOne) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    acceptedAgo(h, 100);

    h.visualContext.onInjectedContextReady(identityOf(input));
    h.advance(100ms);
    h.visualContext.onInjectedContextReady(identityOf(input));
    h.advance(600ms);
    h.advance(600ms);

    EXPECT_EQ(retirements(h), 1);
}

TEST(ScreenContextChangeTest, ReportsForAFieldWithoutFocusChangeNothing) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    coordinatorLogs().clear();

    h.visualContext.onInjectedContextReady({"4242-99", input.focusChangeSequence});
    h.visualContext.onInjectedContextReady({input.elementIdentifier, input.focusChangeSequence - 1});

    EXPECT_EQ(retirements(h), 0);
    EXPECT_TRUE(h.coordinator->overlayState().isVisible());
    EXPECT_TRUE(stageRecords("screen-context-held").empty());

    // Line-oriented terminals keep their screen context to themselves.
    auto terminal = makeInput("ls ");
    terminal.bundleIdentifier = "com.mitchellh.ghostty";
    h.focusOn(terminal);
    const auto hides = h.overlay.hideReasons.size();
    h.visualContext.onInjectedContextReady(identityOf(terminal));
    EXPECT_EQ(h.overlay.hideReasons.size(), hides);
}

TEST(ScreenContextChangeTest, ADeferredReportForAFieldThatLostFocusDoesNothing) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    acceptedAgo(h, 200);
    h.visualContext.onInjectedContextReady(identityOf(input));

    auto other = makeInput("Other ", "", 2);
    other.elementIdentifier = "4242-5";
    h.focusOn(other);
    const auto before = retirements(h);
    h.advance(400ms);
    EXPECT_EQ(retirements(h), before);
}

TEST(ScreenContextChangeTest, RetiringEmptiesTheCachesAndRestartsOnlyAtAWordBoundary) {
    struct Case {
        const char* name;
        std::string preceding;
        std::string trailing;
        bool restarts;
    };
    const std::vector<Case> cases{
        {"after a word and a space", "Hello there ", "", true},
        {"a blank field", "  \n", "", false},
        {"the caret inside a word", "Hello th", "ere", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        auto input = makeInput(c.preceding, c.trailing);
        h.focusOn(input);
        const FocusedInputContext context(input, 1);
        Probe::anchorCache(*h.coordinator).record(context.focusedInputIdentityKey(), c.preceding, "cached words");
        Probe::clipboardMemo(*h.coordinator) = SuggestionCoordinator::ClipboardPrefaceMemo{1, 3, "clip"};
        const int refreshesBefore = h.focus.refreshCount;

        h.visualContext.onInjectedContextReady(identityOf(input));

        EXPECT_EQ(retirements(h), 1);
        EXPECT_EQ(Probe::anchorCache(*h.coordinator).count(), 0u);
        EXPECT_FALSE(Probe::clipboardMemo(*h.coordinator).has_value());
        EXPECT_GT(h.focus.refreshCount, refreshesBefore);
        EXPECT_EQ(h.coordinator->workController().hasPendingDebounce(), c.restarts);
        EXPECT_EQ(h.coordinator->state(),
                  c.restarts ? SuggestionPipelinePhase::debouncing() : SuggestionPipelinePhase::idle());
    }
}

TEST(ScreenContextChangeTest, StoppingCancelsAHeldReport) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    acceptedAgo(h, 200);
    h.visualContext.onInjectedContextReady(identityOf(input));
    ASSERT_TRUE(Probe::hasDeferredRetirement(*h.coordinator));

    h.coordinator->cancelDeferredScreenContextRetirement();
    EXPECT_FALSE(Probe::hasDeferredRetirement(*h.coordinator));
    h.advance(600ms);
    EXPECT_EQ(retirements(h), 0);
}

}  // namespace
}  // namespace dravel::testing
