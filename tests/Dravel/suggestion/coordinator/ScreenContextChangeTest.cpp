#include "tests/Dravel/suggestion/coordinator/CoordinatorTestHelpers.h"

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

// An acceptance `milliseconds` (and half a millisecond more) before the
// field under test is focused: Tab takes a word of a suggestion in another
// field, then the clock moves on.
void acceptedAgo(CoordinatorHarness& h, double milliseconds) {
    auto other = makeInput("Earlier ", "", 7);
    other.elementIdentifier = "4242-7";
    h.focusOn(other);
    showSession(h, other, "words");
    ASSERT_TRUE(h.press(CapturedInputEvent{CapturedInputEvent::Kind::acceptance, 48, {}, 0, false}));
    ASSERT_EQ(h.inserter.inserted.size(), 1u);
    h.advance(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double, std::milli>(milliseconds + 0.5)));
}

TEST(ScreenContextChangeTest, AReportJustAfterAnAcceptIsHeldUntilTheHoldHasPassed) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    acceptedAgo(h, 200);
    h.focusOn(input);
    coordinatorLogs().clear();

    h.visualContext.onInjectedContextReady(identityOf(input));

    const auto held = stageRecords("screen-context-held");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].message, "Deferred a screen-context change for 300ms after an accept.");
    EXPECT_EQ(retirements(h), 0);

    h.advance(299ms);
    EXPECT_EQ(retirements(h), 0);
    h.advance(1ms);
    EXPECT_EQ(retirements(h), 1);
    EXPECT_FALSE(h.coordinator->hasDeferredScreenContextRetirement());
}

// New screen context retires what the program holds for the field and asks
// for a suggestion made with it, at once or after the hold. A suggestion on
// screen meanwhile stays there, still acceptable, until the new one replaces
// it: hidden, it would blink out for the moment the engine takes, and a Tab
// in that moment would be typed.
TEST(ScreenContextChangeTest, ASuggestionOnScreenStaysUntilTheOneMadeWithTheNewContextReplacesIt) {
    struct Case {
        const char* name;
        std::optional<double> acceptedMillisecondsAgo;
        std::chrono::milliseconds wait;
    };
    for (const auto& c : std::vector<Case>{{"no acceptance since launch", std::nullopt, 0ms},
                                          {"500 ms after", 500, 0ms},
                                          {"within the hold", 200, 300ms}}) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        auto input = makeInput("Hello there ");
        if (c.acceptedMillisecondsAgo) acceptedAgo(h, *c.acceptedMillisecondsAgo);
        h.focusOn(input);
        showSession(h, input, "my friend");
        const FocusedInputContext context(input, 1);
        h.anchorCache().record(context.focusedInputIdentityKey(), "Hello there ", "my friend");
        const auto hides = h.overlay.hideReasons.size();

        h.visualContext.onInjectedContextReady(identityOf(input));
        h.advance(c.wait);

        EXPECT_EQ(h.overlay.hideReasons.size(), hides) << "nothing hid the suggestion";
        EXPECT_TRUE(h.coordinator->overlayState().isVisible());
        EXPECT_TRUE(h.interactionState.tracked.has_value());
        EXPECT_EQ(h.anchorCache().count(), 0u);
        EXPECT_TRUE(h.workController().hasPendingDebounce()) << "a suggestion with the new context is on its way";
        // Tab in the meantime takes the word on screen.
        const auto inserted = h.inserter.inserted.size();
        EXPECT_TRUE(h.press(CapturedInputEvent{CapturedInputEvent::Kind::acceptance, 48, {}, 0, false}));
        ASSERT_EQ(h.inserter.inserted.size(), inserted + 1);
        EXPECT_EQ(h.inserter.inserted.back(), "my");
    }
}

// The screen's text withdrawn (a failed or expired reading) retires the
// field's memory; a suggestion on screen stays, nothing is said against it.
TEST(ScreenContextChangeTest, AWithdrawnExcerptLeavesTheSuggestionOnScreen) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    h.visualContext.onStateChange(VisualContextStatus::ready(), std::string("Some text on screen"));
    showSession(h, input, "my friend");
    const auto hides = h.overlay.hideReasons.size();

    h.visualContext.onStateChange(VisualContextStatus::idle(), std::nullopt);

    EXPECT_EQ(h.overlay.hideReasons.size(), hides);
    EXPECT_TRUE(h.coordinator->overlayState().isVisible());
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.coordinator->latestVisualContextText().get(), std::nullopt);
}

TEST(ScreenContextChangeTest, ALaterReportDuringTheHoldReplacesThePendingOne) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    acceptedAgo(h, 100);
    h.focusOn(input);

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
    acceptedAgo(h, 200);
    h.focusOn(input);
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
        auto settings = defaultTestSettings();
        settings.isClipboardContextEnabled = true;
        CoordinatorHarness h(settings);
        auto input = makeInput(c.preceding, c.trailing);
        h.focusOn(input);
        const FocusedInputContext context(input, 1);
        h.anchorCache().record(context.focusedInputIdentityKey(), c.preceding, "cached words");
        h.clipboard.text = "clip";
        h.clipboard.count = 3;
        ASSERT_EQ(h.requestBuilder().clipboardContext(input), "clip");
        ASSERT_TRUE(h.requestBuilder().clipboardMemo().has_value());
        const int refreshesBefore = h.focus.refreshCount;

        h.visualContext.onInjectedContextReady(identityOf(input));

        EXPECT_EQ(retirements(h), 1);
        EXPECT_EQ(h.anchorCache().count(), 0u);
        EXPECT_FALSE(h.requestBuilder().clipboardMemo().has_value());
        EXPECT_GT(h.focus.refreshCount, refreshesBefore);
        EXPECT_EQ(h.workController().hasPendingDebounce(), c.restarts);
        EXPECT_EQ(h.coordinator->state(),
                  c.restarts ? SuggestionPipelinePhase::debouncing() : SuggestionPipelinePhase::idle());
    }
}

TEST(ScreenContextChangeTest, StoppingCancelsAHeldReport) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    acceptedAgo(h, 200);
    h.focusOn(input);
    h.visualContext.onInjectedContextReady(identityOf(input));
    ASSERT_TRUE(h.coordinator->hasDeferredScreenContextRetirement());

    h.coordinator->stop();
    EXPECT_FALSE(h.coordinator->hasDeferredScreenContextRetirement());
    h.advance(600ms);
    EXPECT_EQ(retirements(h), 0);
}

}  // namespace
}  // namespace dravel::testing
