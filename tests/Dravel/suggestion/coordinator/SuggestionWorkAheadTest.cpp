// Working ahead of the host alone: one SuggestionWorkAhead over the scripted
// collaborators and a host that records what it is asked.

#include "Dravel/suggestion/SuggestionWorkAhead.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

class RecordingWorkAheadHost final : public SuggestionWorkAheadHost {
public:
    std::vector<std::string> calls;
    std::optional<std::string> disabledBecause;
    std::optional<std::uint64_t> generation;
    SuggestionPipelinePhase phase = SuggestionPipelinePhase::idle();
    std::vector<std::string> stages;
    std::vector<FocusedInputSnapshot> speculations;
    std::vector<SuggestionResult> delivered;
    std::vector<SuggestionResult> streamed;
    struct Anchor {
        std::uint64_t identityKey;
        std::string preceding;
        std::string suggestion;
    };
    std::vector<Anchor> anchors;
    std::vector<std::chrono::milliseconds> scheduledAfter;

    std::optional<std::string> disableReason(const FocusSnapshot&) const override { return disabledBecause; }
    void disablePredictions(const std::string& reason) override { calls.push_back("disable: " + reason); }
    std::optional<std::uint64_t> latestGenerationNumber() const override { return generation; }
    void setPhase(SuggestionPipelinePhase value) override { phase = std::move(value); }
    void logStage(std::string_view stage, std::uint64_t, std::optional<std::uint64_t>, std::string_view) override {
        stages.emplace_back(stage);
    }
    void cancelInFlightWork(bool preserving) override {
        calls.push_back(preserving ? "cancel(preserving)" : "cancel");
    }
    void resetSuggestionState(bool, bool) override { calls.push_back("reset"); }
    void hideSuggestion(SuggestionOverlayBridge::HideReason reason) override {
        calls.push_back("hide: " + std::string(SuggestionOverlayBridge::text(reason)));
    }
    void scheduleSuggestion(std::chrono::milliseconds elapsed) override { scheduledAfter.push_back(elapsed); }
    void reconcileActiveSession(const FocusSnapshot&) override { calls.push_back("reconcile"); }
    void closePostExhaustionWindow() override { calls.push_back("close-window"); }
    SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped, const FocusedInputSnapshot&,
                                              const FocusedInputContext&) override {
        SuggestionRequest request;
        request.requestID = "req_" + std::to_string(stamped.generation);
        request.generation = stamped.generation;
        request.context = SuggestionCaretContext::from(stamped, stamped.generation);
        return request;
    }
    void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view) override {
        speculations.push_back(expecting);
    }
    void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t) override { delivered.push_back(result); }
    void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t) override { streamed.push_back(partial); }
    void forgetStreamedPresentation() override { calls.push_back("forget-streamed"); }
    void rememberAnchoredSuggestion(std::uint64_t identityKey, const std::string& preceding,
                                    const std::string& suggestion) override {
        anchors.push_back({identityKey, preceding, suggestion});
    }

    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

struct SuggestionWorkAheadTest : ::testing::Test {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    FakeFocusProvider focus{clock};
    SuggestionInteractionState interactionState;
    ScriptedEngine engine;
    SuggestionScheduler scheduler{runLoop, engine};
    FakeSpellChecker spellChecker;
    FakeSymSpell symSpell;
    FakeLanguageResolver languageResolver;
    SuggestionOutputGuard outputGuard{spellChecker, symSpell, languageResolver};
    platform::InMemoryDefaults defaults;
    RecordingWorkAheadHost host;
    SuggestionWorkAhead workAhead{
        SuggestionWorkAhead::Services{runLoop, focus, interactionState, scheduler, engine, outputGuard, spellChecker,
                                      defaults},
        host};
    FocusedInputSnapshot input;

    SuggestionWorkAheadTest() {
        workAhead.useSettings(defaultTestSettings());
        outputGuard.useSettings(defaultTestSettings());
    }

    void useSettings(const std::function<void(SuggestionSettingsSnapshot&)>& change) {
        SuggestionSettingsSnapshot settings = defaultTestSettings();
        change(settings);
        workAhead.useSettings(settings);
    }
    void focusOn(const std::string& preceding) {
        input = makeInput(preceding);
        focus.publish(supportedSnapshot(input));
    }
    void publish(const std::string& preceding) {
        FocusedInputSnapshot next = input;
        next.precedingText = preceding;
        next.selection = TextRange{static_cast<long>(preceding.size()), 0};
        input = next;
        focus.publish(supportedSnapshot(input));
    }
    void advance(platform::Duration duration) {
        runLoop.drain();
        clock.advance(duration);
        runLoop.drain();
    }
    static CapturedInputEvent typed(std::string characters, platform::EventFlags flags = 0) {
        return CapturedInputEvent{CapturedInputEvent::Kind::textMutation, 0, std::move(characters), flags, false};
    }
    ActiveSuggestionSession sessionFor(const std::string& fullText, SuggestionKind kind = SuggestionKind::continuation()) {
        const FocusedInputContext base = interactionState.contextBuffer().update(input);
        return ActiveSuggestionSession(base, fullText, std::nullopt, true, 0, 0.05, kind);
    }
};

TEST_F(SuggestionWorkAheadTest, ATypedCharacterIsSpeculatedOnBeforeTheHostShowsIt) {
    focusOn("Hello");
    workAhead.speculateOnTypedCharacter(typed(" "), std::nullopt);
    ASSERT_EQ(host.speculations.size(), 1u);
    EXPECT_EQ(host.speculations[0].precedingText, "Hello ");
    EXPECT_EQ(host.speculations[0].selection.location, 6);

    // Shift types a capital; a shifted symbol is not guessed.
    focusOn("Hello ");
    workAhead.speculateOnTypedCharacter(typed("w", platform::kEventFlagMaskShift), std::nullopt);
    ASSERT_EQ(host.speculations.size(), 2u);
    EXPECT_EQ(host.speculations[1].precedingText, "Hello W");
    workAhead.speculateOnTypedCharacter(typed("!", platform::kEventFlagMaskShift), std::nullopt);
    EXPECT_EQ(host.speculations.size(), 2u);
}

TEST_F(SuggestionWorkAheadTest, ThePolicyKeepsSpeculationAway) {
    focusOn("Hello");
    struct Case {
        const char* name;
        std::function<void()> setUp;
        // An accepted chunk is typed for whatever engine is chosen.
        bool afterAcceptance;
    };
    const std::vector<Case> cases{
        {"endpoint", [&] { useSettings([](auto& s) { s.selectedEngine = SuggestionEngineKind::openAICompatible; }); },
         true},
        {"development switch", [&] { defaults.setBool("dravelSpeculativePrefetchDisabled", true); }, false},
        {"disabled", [&] { host.disabledBecause = "Dravel is turned off."; }, false},
        {"secure field",
         [&] {
             input.isSecure = true;
             focus.publish(supportedSnapshot(input));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.speculations.clear();
        c.setUp();
        workAhead.startTypedCharacterGeneration(" ", input, std::nullopt);
        EXPECT_TRUE(host.speculations.empty());
        workAhead.startPostAcceptanceGeneration(input, " world");
        EXPECT_EQ(host.speculations.size(), c.afterAcceptance ? 1u : 0u);
        // Back to a field that allows it.
        useSettings([](auto&) {});
        defaults.setBool("dravelSpeculativePrefetchDisabled", false);
        host.disabledBecause.reset();
        focusOn("Hello");
    }
    host.speculations.clear();
    workAhead.startPostAcceptanceGeneration(input, " world");
    ASSERT_EQ(host.speculations.size(), 1u);
    EXPECT_EQ(host.speculations[0].precedingText, "Hello world");
}

TEST_F(SuggestionWorkAheadTest, TheBetIsWonParkedOrNoneOfItsConcern) {
    focusOn("Hello ");
    const FocusedInputContext expected = interactionState.contextBuffer().update(input);
    workAhead.betOn(expected);
    SuggestionResult result;
    result.generation = expected.generation;
    result.text = "world";
    EXPECT_EQ(workAhead.settleBet(result, 3, expected), SuggestionWorkAhead::BetOutcome::won);
    EXPECT_TRUE(workAhead.speculativeBet().isIdle());

    workAhead.betOn(expected);
    publish("Hello");
    const FocusedInputContext behind = interactionState.contextBuffer().update(input);
    EXPECT_EQ(workAhead.settleBet(result, 3, behind), SuggestionWorkAhead::BetOutcome::parked);
    ASSERT_TRUE(workAhead.speculativeBet().parked());

    workAhead.cancel(false);
    EXPECT_EQ(workAhead.settleBet(result, 3, behind), SuggestionWorkAhead::BetOutcome::none);
}

TEST_F(SuggestionWorkAheadTest, ThePollSchedulesOnceTheHostPublished) {
    focusOn("Hello");
    workAhead.startHostPublishPoll(false);
    const std::uint64_t generation = workAhead.hostPublishPollGeneration();
    advance(6ms);
    EXPECT_TRUE(host.scheduledAfter.empty());
    publish("Hello ");
    advance(8ms);
    ASSERT_EQ(host.scheduledAfter.size(), 1u);
    EXPECT_EQ(host.scheduledAfter[0], 14ms);
    EXPECT_EQ(workAhead.hostPublishPollGeneration(), generation);

    // A poll superseded by a cancel does nothing.
    workAhead.startHostPublishPoll(false);
    workAhead.cancel(false);
    publish("Hello w");
    advance(50ms);
    EXPECT_EQ(host.scheduledAfter.size(), 1u);
}

TEST_F(SuggestionWorkAheadTest, APollThatWaitsInVainForAnEditGivesUp) {
    focusOn("Hello");
    workAhead.startHostPublishPoll(true);
    for (int i = 0; i < 500; ++i) advance(1ms);
    EXPECT_TRUE(host.scheduledAfter.empty());
    EXPECT_TRUE(host.called("close-window"));

    // Without an edit to wait for, the suggestion is scheduled all the same,
    // after the last tick that leaves no room for another before 400 ms.
    workAhead.startHostPublishPoll(false);
    for (int i = 0; i < 500; ++i) advance(1ms);
    ASSERT_EQ(host.scheduledAfter.size(), 1u);
    EXPECT_EQ(host.scheduledAfter[0], 392ms);
}

TEST_F(SuggestionWorkAheadTest, APreparedContinuationIsDeliveredOnceTheHostShowsTheWord) {
    focusOn("Hello wor");
    const ActiveSuggestionSession session = sessionFor("ld");
    workAhead.prepareContinuation(session, input);
    ASSERT_TRUE(workAhead.preparedContinuation());
    advance(1ms);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.last()->request.context.precedingText, "Hello world ");
    engine.completeLast("again");
    ASSERT_TRUE(workAhead.preparedContinuation()->answer.isReady);

    EXPECT_TRUE(workAhead.commitPreparedContinuation(session));
    publish("Hello world");
    EXPECT_TRUE(workAhead.presentPreparedContinuationIfPublished());
    EXPECT_FALSE(workAhead.preparedContinuation());
    advance(1ms);
    ASSERT_EQ(host.delivered.size(), 1u);
    EXPECT_EQ(host.delivered[0].text, " again");
}

TEST_F(SuggestionWorkAheadTest, OnlyTheSourceSessionCommitsAContinuation) {
    focusOn("Hello wor");
    workAhead.prepareContinuation(sessionFor("ld"), input);
    EXPECT_FALSE(workAhead.commitPreparedContinuation(sessionFor("ldly")));
    EXPECT_FALSE(workAhead.continuationOutlivesSession());
    EXPECT_TRUE(workAhead.commitPreparedContinuation(sessionFor("ld")));
    EXPECT_TRUE(workAhead.continuationOutlivesSession());

    // Another field drops it; the same field keeps it.
    workAhead.discardPreparedContinuationOutside(input);
    EXPECT_TRUE(workAhead.preparedContinuation());
    workAhead.discardPreparedContinuationOutside(makeInput("Other", "", 2));
    EXPECT_FALSE(workAhead.preparedContinuation());
}

TEST_F(SuggestionWorkAheadTest, AShortTailIsPrefetchedIntoTheAnchorCacheOnce) {
    focusOn("Hello ");
    const ActiveSuggestionSession session = sessionFor("world");
    workAhead.prefetchContinuation(session, input);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.last()->request.context.precedingText, "Hello world");
    engine.completeLast(" again");
    ASSERT_EQ(host.anchors.size(), 1u);
    EXPECT_EQ(host.anchors[0].preceding, "Hello world");
    EXPECT_EQ(host.anchors[0].suggestion, " again");

    workAhead.prefetchContinuation(session, input);
    EXPECT_EQ(engine.requests.size(), 1u);
    workAhead.allowPrefetch();
    defaults.setBool("dravelContinuationPrefetchDisabled", true);
    workAhead.prefetchContinuation(session, input);
    EXPECT_EQ(engine.requests.size(), 1u);
}

TEST_F(SuggestionWorkAheadTest, AMatchingTypedCharacterKeepsThePrediction) {
    useSettings([](auto& s) { s.predictAheadWhileTyping = true; });
    focusOn("Hello ");
    workAhead.typing().beginTypingPrediction(interactionState.contextBuffer().update(input));
    ASSERT_TRUE(workAhead.typing().typingPrediction());
    EXPECT_TRUE(workAhead.typing().retainTypingPrediction("w"));
    EXPECT_EQ(workAhead.typing().typingPrediction()->typedText, "w");
    EXPECT_TRUE(host.called("forget-streamed"));
    EXPECT_EQ(host.stages.back(), "typing-prediction-retained");
    EXPECT_TRUE(workAhead.hasWorkAhead());

    // The published typing carries the prediction over a field change.
    FocusedInputSnapshot published = input;
    published.precedingText = "Hello w";
    EXPECT_TRUE(workAhead.typing().typingPredictionCarriesOver(published));
    published.precedingText = "Hello x";
    EXPECT_FALSE(workAhead.typing().typingPredictionCarriesOver(published));

    workAhead.typing().clearTypingPrediction();
    EXPECT_FALSE(workAhead.typing().retainTypingPrediction("o"));
}

TEST_F(SuggestionWorkAheadTest, NoPredictionWhereThePolicyForbidsIt) {
    focusOn("Hello ");
    const FocusedInputContext context = interactionState.contextBuffer().update(input);
    useSettings([](auto& s) { s.predictAheadWhileTyping = false; });
    workAhead.typing().beginTypingPrediction(context);
    EXPECT_FALSE(workAhead.typing().typingPrediction());
    useSettings([](auto& s) {
        s.predictAheadWhileTyping = true;
        s.selectedEngine = SuggestionEngineKind::openAICompatible;
    });
    workAhead.typing().beginTypingPrediction(context);
    EXPECT_FALSE(workAhead.typing().typingPrediction());
}

TEST_F(SuggestionWorkAheadTest, ADivergingPartialRestartsThePrediction) {
    useSettings([](auto& s) { s.predictAheadWhileTyping = true; });
    focusOn("Hello ");
    const FocusedInputContext context = interactionState.contextBuffer().update(input);
    workAhead.typing().beginTypingPrediction(context);
    ASSERT_TRUE(workAhead.typing().retainTypingPrediction("w"));
    SuggestionResult partial;
    partial.generation = context.generation;
    partial.text = "xyz";
    workAhead.typing().handlePartialResult(partial, scheduler.latestWorkID(), true);
    EXPECT_EQ(host.stages.back(), "typing-prediction-restarted");
    EXPECT_TRUE(host.called("hide: " + std::string(SuggestionOverlayBridge::text(
                                           SuggestionOverlayBridge::HideReason::divergedPrediction))));
}

}  // namespace
}  // namespace dravel::testing
