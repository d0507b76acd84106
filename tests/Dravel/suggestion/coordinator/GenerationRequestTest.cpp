#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

using Phase = SuggestionPipelinePhase;

// Runs the request for the current work (instead of a pending debounce) and
// lets the generation task start.
void requestNow(CoordinatorHarness& h) {
    h.workController().cancel();
    h.requests().runGenerationRequest(currentWork(h));
    h.drain();
}

// Keeps the speculative paths out of these tests.
void isolate(CoordinatorHarness& h) {
    h.defaults.setBool("dravelSpeculativePrefetchDisabled", true);
    h.defaults.setBool("dravelContinuationPrefetchDisabled", true);
}

// Nothing reached an engine: no request, no prewarm of the engine or of the
// overlay's caret measurements.
void expectNoEngineContact(const CoordinatorHarness& h) {
    EXPECT_TRUE(h.engine.requests.empty());
    EXPECT_TRUE(h.engine.prewarmedGenerations.empty());
    EXPECT_TRUE(h.overlay.prewarmedGenerations.empty());
}

TEST(GenerationRequestTest, AnEligibleFieldGetsOneRequestStampedWithItsContext) {
    CoordinatorHarness h;
    isolate(h);
    h.focusOn(makeInput("Hello there ", "", 3));
    requestNow(h);

    ASSERT_EQ(h.engine.requests.size(), 1u);
    const SuggestionRequest& request = h.engine.last()->request;
    EXPECT_EQ(request.context.precedingText, "Hello there ");
    EXPECT_EQ(h.coordinator->state(), Phase::generating());
    EXPECT_EQ(h.requests().latestRequestID(), request.requestID);
    EXPECT_EQ(h.coordinator->latestGenerationNumber(), request.generation);
    EXPECT_EQ(h.overlay.prewarmedGenerations, std::vector<std::uint64_t>{request.generation});
}

TEST(GenerationRequestTest, TheCaretGateRefusesWithItsReasonWhenNothingIsShown) {
    struct Case {
        const char* name;
        std::string preceding;
        std::string trailing;
        bool suggestWithinWords;
        std::string hideReason;  // empty: a request is made
    };
    const std::string noText = "Overlay hidden because the field has no typed text yet.";
    const std::string boundary =
        "Overlay hidden while waiting for a word boundary or because the caret is inside a word.";
    const std::vector<Case> cases{
        {"blank field", "  \n ", "", true, noText},
        {"caret between letters, within-word allowed", "Hello wor", "ld", true, boundary},
        {"caret after a partial word, within-word off", "Hello wor", "", false, boundary},
        {"caret after a partial word, within-word on", "Hello wor", "", true, ""},
        {"caret after a space", "Hello ", "world", true, ""},
    };
    for (const auto& c : cases) {
        auto settings = defaultTestSettings();
        settings.suggestWithinWords = c.suggestWithinWords;
        CoordinatorHarness h(settings);
        isolate(h);
        h.focusOn(makeInput(c.preceding, c.trailing));
        requestNow(h);
        if (c.hideReason.empty()) {
            EXPECT_EQ(h.engine.requests.size(), 1u) << c.name;
        } else {
            EXPECT_TRUE(h.engine.requests.empty()) << c.name;
            EXPECT_EQ(h.overlay.lastHideReason(), c.hideReason) << c.name;
            EXPECT_EQ(h.coordinator->state(), Phase::idle()) << c.name;
        }
    }
}

TEST(GenerationRequestTest, OnlyMarkedTextOfPositiveLengthCountsAsComposing) {
    CoordinatorHarness h;
    isolate(h);
    auto composing = makeInput("Hello ");
    composing.hostMarkedTextRange = TextRange{6, 2};
    h.focusOn(composing);
    h.overlay.hideReasons.clear();
    requestNow(h);
    EXPECT_TRUE(h.engine.requests.empty());
    EXPECT_TRUE(h.overlay.hideReasons.empty());

    auto empty = makeInput("Hello ");
    empty.hostMarkedTextRange = TextRange{6, 0};
    h.focusOn(empty);
    requestNow(h);
    EXPECT_EQ(h.engine.requests.size(), 1u);
}

TEST(GenerationRequestTest, ASecureOrBlockedFieldNeverReachesTheEngine) {
    {
        CoordinatorHarness h;
        isolate(h);
        auto secure = makeInput("hunter2 ");
        secure.isSecure = true;
        h.focusOn(secure);
        requestNow(h);
        expectNoEngineContact(h);
        EXPECT_NE(h.coordinator->state(), Phase::generating());
    }
    {
        CoordinatorHarness h;
        isolate(h);
        auto snapshot = supportedSnapshot(makeInput("Hello there "));
        snapshot.capability = FocusCapability::blocked("Accessibility is not available for this field.");
        h.focus.publish(snapshot);
        requestNow(h);
        expectNoEngineContact(h);
    }
    {
        // A speculative request is refused for a secure field as well.
        CoordinatorHarness h;
        isolate(h);
        h.focusOn(makeInput("Hello "));
        auto expected = makeInput("Hello there ");
        expected.isSecure = true;
        h.requests().startSpeculativeRequest(expected, "Speculating.");
        h.drain();
        expectNoEngineContact(h);
        EXPECT_TRUE(h.workAhead().speculativeBet().isIdle());
    }
}

TEST(GenerationRequestTest, AMisspelledFinishedWordStopsTheRequestOnlyWhenSuppressionIsOn) {
    for (const bool suppress : {true, false}) {
        auto settings = defaultTestSettings();
        settings.suppressCompletionsOnTypo = suppress;
        CoordinatorHarness h(settings);
        isolate(h);
        h.spellChecker.misspellings["wrold"] = std::nullopt;
        h.focusOn(makeInput("Hello wrold "));
        requestNow(h);
        if (suppress) {
            EXPECT_TRUE(h.engine.requests.empty());
            EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the current word looks misspelled.");
            EXPECT_EQ(h.coordinator->state(), Phase::idle());
        } else {
            EXPECT_EQ(h.engine.requests.size(), 1u);
        }
    }
}

TEST(GenerationRequestTest, AWordStillBeingTypedIsNotJudged) {
    CoordinatorHarness h;
    isolate(h);
    h.spellChecker.misspellings["wrold"] = std::nullopt;
    h.focusOn(makeInput("Hello wrold"));
    requestNow(h);
    EXPECT_EQ(h.engine.requests.size(), 1u);
}

TEST(GenerationRequestTest, SupersededWorkStopsSilently) {
    CoordinatorHarness h;
    isolate(h);
    h.focusOn(makeInput("Hello there "));
    const std::uint64_t stale = currentWork(h);
    h.workController().invalidate();
    h.requests().runGenerationRequest(stale);
    h.drain();
    EXPECT_TRUE(h.engine.requests.empty());

    // The forced focus poll publishes a snapshot whose handling starts new
    // work: the request stops.
    h.workController().cancel();
    h.clock.advance(std::chrono::milliseconds(100));
    bool armed = false;
    auto bump = h.focus.subscribeSnapshot([&](const FocusSnapshot&) {
        if (armed) h.workController().invalidate();
    });
    armed = true;
    h.focus.nextRefresh = supportedSnapshot(makeInput("Hello there, "));
    h.requests().runGenerationRequest(currentWork(h));
    h.drain();
    EXPECT_TRUE(h.engine.requests.empty());
    EXPECT_EQ(h.focus.refreshCount, 1);
}

TEST(GenerationRequestTest, EngineFailuresAndCancellation) {
    CoordinatorHarness h;
    isolate(h);
    h.focusOn(makeInput("Hello there "));
    requestNow(h);
    ASSERT_EQ(h.engine.requests.size(), 1u);
    h.overlay.hideReasons.clear();
    h.engine.fail(0, SuggestionClientError::cancelled());
    EXPECT_EQ(h.coordinator->state(), Phase::generating());
    EXPECT_TRUE(h.overlay.hideReasons.empty());

    requestNow(h);
    ASSERT_EQ(h.engine.requests.size(), 2u);
    h.engine.fail(1, SuggestionClientError::generationFailed("The endpoint answered 500."));
    EXPECT_EQ(h.coordinator->state(), Phase::failed());
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because generation failed.");

    // A failure of superseded work changes nothing.
    requestNow(h);
    h.workController().invalidate();
    h.overlay.hideReasons.clear();
    h.engine.fail(2, SuggestionClientError::generationFailed("late"));
    EXPECT_TRUE(h.overlay.hideReasons.empty());
}

TEST(GenerationRequestTest, AnchorRestoreReShowsTheCachedRestWithoutTheEngine) {
    for (const bool reuseDisabled : {false, true}) {
        CoordinatorHarness h;
        isolate(h);
        h.defaults.setBool("dravelAnchorReuseDisabled", reuseDisabled);
        const auto first = makeInput("Hello ");
        h.focusOn(first);
        const FocusedInputContext context = h.interactionState.contextBuffer().update(first);
        SuggestionResult result;
        result.generation = context.generation;
        result.rawText = result.text = "world is big";
        h.delivery().applyGeneratedSuggestion(result, currentWork(h), context, first);
        ASSERT_EQ(h.overlay.visibleText(), "world is big");

        h.focusOn(makeInput("Hello wo"));
        requestNow(h);
        if (reuseDisabled) {
            EXPECT_EQ(h.engine.requests.size(), 1u);
        } else {
            EXPECT_TRUE(h.engine.requests.empty());
            EXPECT_EQ(h.overlay.visibleText(), "rld is big");
            EXPECT_EQ(h.coordinator->state(), Phase::ready());
            EXPECT_EQ(h.metrics.shown, 1);  // the restore counts nothing
        }
    }
}

TEST(GenerationRequestTest, ASpeculativeRequestSetsTheBetButHidesNothing) {
    CoordinatorHarness h;
    isolate(h);
    h.focusOn(makeInput("Hello"));
    h.workController().cancel();
    h.requests().startSpeculativeRequest(makeInput("Hello wor", "ld"), "Speculating.");
    h.drain();
    EXPECT_TRUE(h.engine.requests.empty());
    EXPECT_TRUE(h.workAhead().speculativeBet().isIdle());

    h.overlay.hideReasons.clear();
    h.requests().startSpeculativeRequest(makeInput("Hello "), "Speculating after the space.");
    EXPECT_EQ(h.coordinator->state(), Phase::generating());
    ASSERT_NE(h.workAhead().speculativeBet().expected(), nullptr);
    EXPECT_EQ(h.workAhead().speculativeBet().expected()->precedingText, "Hello ");
    h.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(h.engine.requests.size(), 1u);
    EXPECT_EQ(h.engine.last()->request.context.precedingText, "Hello ");
    EXPECT_TRUE(h.overlay.hideReasons.empty());
    EXPECT_TRUE(h.overlay.prewarmedGenerations.empty());
}

}  // namespace
}  // namespace dravel::testing
