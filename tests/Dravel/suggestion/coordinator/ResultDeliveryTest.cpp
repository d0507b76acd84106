#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

using Phase = SuggestionPipelinePhase;

// A field with one request running, streaming to the overlay.
struct DeliveryFixture {
    CoordinatorHarness h;
    std::uint64_t workID = 0;

    explicit DeliveryFixture(std::string preceding = "Hello ") : h(streamingSettings()) {
        h.defaults.setBool("dravelSpeculativePrefetchDisabled", true);
        h.defaults.setBool("dravelContinuationPrefetchDisabled", true);
        h.focusOn(makeInput(std::move(preceding)));
        h.workController().cancel();
        h.requests().runGenerationRequest(currentWork(h));
        h.drain();
        workID = currentWork(h);
    }
    // Takes the work that the focus handling started over, as the
    // current work of the running request.
    void adoptCurrentWork() {
        h.workController().cancel();
        workID = currentWork(h);
    }
    static SuggestionSettingsSnapshot streamingSettings() {
        auto settings = defaultTestSettings();
        settings.streamSuggestionsWhileGenerating = true;
        return settings;
    }
    SuggestionResult result(const std::string& text, double latency = 0.05) const {
        return ScriptedEngine::resultFor(h.engine.last()->request, text, latency);
    }
    // The delivery waits for a pause in typing before it goes on.
    void deliver(const SuggestionResult& r) {
        h.delivery().deliverGeneratedResult(r, workID);
        h.advance(std::chrono::milliseconds(100));
    }
};

TEST(ResultDeliveryTest, OnlyTheNewestPartialOfOneTurnIsApplied) {
    DeliveryFixture f;
    f.h.delivery().enqueueStreamedPartial(f.result("world"), f.workID);
    f.h.delivery().enqueueStreamedPartial(f.result("world is big"), f.workID);
    f.h.drain();
    EXPECT_EQ(f.h.overlay.shown, std::vector<std::string>{"world is big"});
}

TEST(ResultDeliveryTest, PartialsOfOldWorkOrAfterTheFinalResultAreIgnored) {
    DeliveryFixture f;
    f.h.delivery().enqueueStreamedPartial(f.result("world"), f.workID + 1);
    f.h.drain();
    EXPECT_TRUE(f.h.overlay.shown.empty());

    // A pending partial is dropped by the final result, and later partials
    // find the stream finished.
    f.h.delivery().enqueueStreamedPartial(f.result("world"), f.workID);
    f.h.delivery().deliverGeneratedResult(f.result("world is big"), f.workID);
    f.h.delivery().enqueueStreamedPartial(f.result("world is"), f.workID);
    f.h.drain();
    for (const auto& shown : f.h.overlay.shown) EXPECT_EQ(shown, "world is big");
}

TEST(ResultDeliveryTest, AFailureOfCurrentWorkHidesAndFails) {
    DeliveryFixture f;
    f.h.delivery().handleGenerationFailure("The endpoint answered 500.", f.workID + 1);
    EXPECT_EQ(f.h.coordinator->state(), Phase::generating());
    f.h.delivery().handleGenerationFailure("The endpoint answered 500.", f.workID);
    EXPECT_EQ(f.h.coordinator->state(), Phase::failed());
    EXPECT_EQ(f.h.overlay.lastHideReason(), "Overlay hidden because generation failed.");
}

TEST(ResultDeliveryTest, AResultForTheLiveTextReachesTheGuard) {
    DeliveryFixture f;
    f.deliver(f.result("world", 0.0125));
    EXPECT_EQ(f.h.overlay.visibleText(), "world");
    EXPECT_EQ(f.h.coordinator->state(), Phase::ready());
    EXPECT_EQ(f.h.scheduler().engineLatency().lastCompletionMilliseconds.at(SuggestionEngineKind::llamaOpenSource),
              13);
}

TEST(ResultDeliveryTest, AStaleResultIsDroppedVisiblyAndLeavesNothingGenerating) {
    DeliveryFixture f;
    // Made for text the field no longer shows.
    auto stale = f.result("world", 0.2);
    stale.generation += 7;
    f.deliver(stale);
    EXPECT_EQ(f.h.overlay.lastHideReason(), "Overlay hidden because a stale result was dropped.");
    EXPECT_EQ(f.h.metrics.suppressed, std::vector<std::string>{"discardedStaleContext"});
    // Never "generating" with nothing running: the live text is asked for
    // anew (or the pipeline rests).
    if (f.h.coordinator->state() == Phase::generating()) {
        EXPECT_EQ(f.h.engine.requests.size(), 2u);
        EXPECT_FALSE(f.h.engine.last()->finished);
    }
    EXPECT_TRUE(f.h.overlay.shown.empty());
    // The latency counts even for a dropped result.
    EXPECT_EQ(f.h.scheduler().engineLatency().lastCompletionMilliseconds.at(SuggestionEngineKind::llamaOpenSource),
              200);
}

TEST(ResultDeliveryTest, SelectedTextDropsTheResultAndTheRequestIdentity) {
    DeliveryFixture f;
    auto selected = makeInput("Hello ");
    selected.selection = TextRange{0, 5};
    f.h.focusOn(selected);
    f.adoptCurrentWork();
    auto r = f.result("world");
    r.generation = f.h.interactionState.contextBuffer().update(selected).generation;
    f.deliver(r);
    EXPECT_EQ(f.h.overlay.lastHideReason(), "Overlay hidden because text is selected.");
    EXPECT_EQ(f.h.metrics.suppressed, std::vector<std::string>{"discardedSelection"});
    EXPECT_EQ(f.h.coordinator->state(), Phase::idle());
    EXPECT_FALSE(f.h.requests().latestRequestID().has_value());
    EXPECT_FALSE(f.h.coordinator->latestGenerationNumber().has_value());
}

TEST(ResultDeliveryTest, AFieldWithoutInputAtDeliveryShowsNothing) {
    DeliveryFixture f;
    f.h.focus.publish(snapshotWithoutInput());
    f.adoptCurrentWork();
    f.deliver(f.result("world"));
    EXPECT_TRUE(f.h.overlay.shown.empty());
    EXPECT_EQ(f.h.coordinator->state(), Phase::disabled("No focused text input."));
}

}  // namespace
}  // namespace dravel::testing
