// The accept road alone: one acceptance controller over the scripted
// collaborators and a host that records what the controller asks of the
// pipeline.

#include "Dravel/suggestion/SuggestionAcceptanceController.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"
#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;
using Window = PostExhaustionAcceptanceState::Window;

// Records each request of the controller, in order, as one line.
class RecordingAcceptanceHost final : public SuggestionAcceptanceHost {
public:
    std::vector<std::string> calls;
    std::optional<std::string> disabledBecause;
    std::uint64_t workID = 7;
    std::optional<std::uint64_t> generation;
    SuggestionPipelinePhase phase = SuggestionPipelinePhase::idle();
    bool prepared = false;
    bool commits = false;
    std::vector<std::string> stages;
    std::vector<std::string> postAcceptanceTyped;

    std::optional<std::string> disableReason(const FocusSnapshot&) const override { return disabledBecause; }
    std::uint64_t latestWorkID() const override { return workID; }
    std::optional<std::uint64_t> latestGenerationNumber() const override { return generation; }
    void noteGeneration(std::uint64_t value) override { generation = value; }
    void setPhase(SuggestionPipelinePhase value) override { phase = std::move(value); }
    void logStage(std::string_view stage, std::uint64_t, std::optional<std::uint64_t>, std::string_view) override {
        stages.emplace_back(stage);
    }
    void cancelInFlightWork(bool preserving) override {
        calls.push_back(preserving ? "cancel(preserving)" : "cancel");
    }
    void resetSuggestionState(bool clearingIdentity, bool preserving) override {
        calls.push_back(std::string("reset(") + (clearingIdentity ? "clearing" : "") + (preserving ? "preserving" : "") +
                        ")");
        if (clearingIdentity) generation.reset();
    }
    void reconcileActiveSession(const FocusSnapshot&) override { calls.push_back("reconcile"); }
    void scheduleSuggestion(std::chrono::milliseconds elapsed) override {
        calls.push_back("schedule(" + std::to_string(elapsed.count()) + ")");
    }
    void expireStaleScreenExcerpt(const FocusedInputSnapshot&) override { calls.push_back("expire-excerpt"); }
    bool hasPreparedContinuation() const override { return prepared; }
    void prepareContinuation(const ActiveSuggestionSession&, const FocusedInputSnapshot&) override {
        calls.push_back("prepare");
        prepared = true;
    }
    bool commitPreparedContinuation(const ActiveSuggestionSession&) override {
        calls.push_back("commit");
        return commits && prepared;
    }
    bool discardPreparedContinuation() override {
        calls.push_back("discard");
        const bool was = prepared;
        prepared = false;
        return was;
    }
    void startPostAcceptanceGeneration(const FocusedInputSnapshot&, const std::string& typed) override {
        postAcceptanceTyped.push_back(typed);
    }
    void startHostPublishPoll(bool awaiting) override {
        calls.push_back(awaiting ? "poll(awaiting)" : "poll");
    }

    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

struct SuggestionAcceptanceControllerTest : ::testing::Test {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    platform::ProcessInfo process;
    FakeFocusProvider focus{clock};
    SuggestionInteractionState interactionState;
    FakeOverlay overlay;
    SuggestionOverlayBridge bridge{overlay, clock, process, [] { return SuggestionOverlayBridge::LogStamp{}; }};
    FakeInserter inserter;
    FakeInputMonitor inputMonitor;
    FakeSpellChecker spellChecker;
    FakeQualityMetrics metrics;
    platform::InMemoryDefaults defaults;
    RecordingAcceptanceHost host;
    std::unique_ptr<SuggestionAcceptanceController> controller;
    FocusedInputSnapshot input;

    SuggestionAcceptanceControllerTest() { build(defaultTestSettings()); }

    void build(const SuggestionSettingsSnapshot& settings) {
        controller = std::make_unique<SuggestionAcceptanceController>(
            SuggestionAcceptanceController::Services{runLoop, focus, interactionState, bridge, inserter, inputMonitor,
                                                     spellChecker, metrics, defaults},
            host);
        controller->useSettings(settings);
        bridge.connect([this](const OverlayState& state) {
            bridge.noteState(state);
            controller->overlayVisibilityChanged(state.isVisible());
        });
    }

    ActiveSuggestionSession show(const std::string& preceding, const std::string& text) {
        input = makeInput(preceding);
        focus.publish(supportedSnapshot(input));
        const FocusedInputContext context = interactionState.contextBuffer().update(input);
        ActiveSuggestionSession session(context, text, std::nullopt, true, 0, 0.05, SuggestionKind::continuation());
        interactionState.track(session);
        bridge.show(session.remainingVisibleText(), context, false);
        return session;
    }

    // The host shows what is typed into it.
    void hostPublishesInsertions() {
        inserter.afterInsert = [this](const std::string& typed) {
            input.precedingText += typed;
            input.selection = TextRange{static_cast<long>(platform::text::utf16Length(input.precedingText)), 0};
            focus.publish(supportedSnapshot(input));
        };
    }

    void advance(platform::Duration duration) {
        runLoop.drain();
        clock.advance(duration);
        runLoop.drain();
    }

    static CapturedInputEvent tab(bool isAutorepeat = false) {
        return CapturedInputEvent{CapturedInputEvent::Kind::acceptance, 48, {}, 0, isAutorepeat};
    }
};

TEST_F(SuggestionAcceptanceControllerTest, AChunkIsInsertedAndTheRestStaysOnScreen) {
    show("Hello ", "world again");
    hostPublishesInsertions();
    EXPECT_TRUE(controller->handleAcceptWordKey(tab()));
    EXPECT_EQ(inserter.inserted, (std::vector<std::string>{"world"}));
    EXPECT_EQ(overlay.visibleText(), " again");
    EXPECT_EQ(host.phase, SuggestionPipelinePhase::ready());
    EXPECT_TRUE(host.called("cancel(preserving)"));
    EXPECT_TRUE(controller->lastAcceptanceAt().has_value());
    EXPECT_EQ(focus.staticRunInvalidations, 1);

    // The word count and the metric follow on the next turn.
    EXPECT_EQ(controller->acceptedWordCount().get(), 0);
    runLoop.drain();
    EXPECT_EQ(controller->acceptedWordCount().get(), 1);
    EXPECT_EQ(defaults.integer("dravelTotalAcceptedWordCount"), 1);
    EXPECT_EQ(metrics.accepted, 1);

    // The chunk refresh reconciles the field a moment later.
    advance(30ms);
    EXPECT_TRUE(host.called("reconcile"));
}

TEST_F(SuggestionAcceptanceControllerTest, TheFinalChunkHandsOverToWhatComesNext) {
    show("Hello ", "world");
    hostPublishesInsertions();
    EXPECT_TRUE(controller->handleAcceptWordKey(tab()));
    EXPECT_EQ(overlay.lastHideReason(), "Overlay hidden because Tab accepted the final suggestion chunk.");
    EXPECT_EQ(host.phase, SuggestionPipelinePhase::idle());
    EXPECT_TRUE(host.called("prepare"));
    EXPECT_TRUE(host.called("commit"));
    EXPECT_TRUE(host.called("poll"));
    EXPECT_EQ(host.postAcceptanceTyped, (std::vector<std::string>{"world"}));
    ASSERT_TRUE(controller->lastAcceptedTail());
    EXPECT_EQ(controller->lastAcceptedTail()->text, "world");
    EXPECT_EQ(controller->takeLastAcceptedTail()->precedingText, "Hello ");
    EXPECT_FALSE(controller->lastAcceptedTail());
    // The accept key is watched for a moment.
    EXPECT_EQ(controller->postExhaustionState().window, Window::armed);
    EXPECT_TRUE(controller->isWatchingAcceptKey());
}

TEST_F(SuggestionAcceptanceControllerTest, AContinuationThatTakesOverStopsThePostAcceptanceGeneration) {
    show("Hello ", "world");
    host.commits = true;
    EXPECT_TRUE(controller->handleAcceptWordKey(tab()));
    EXPECT_TRUE(host.called("reset(preserving)"));
    EXPECT_TRUE(host.postAcceptanceTyped.empty());
}

TEST_F(SuggestionAcceptanceControllerTest, AKeyWithNothingToTakePassesThrough) {
    input = makeInput("Hello ");
    focus.publish(supportedSnapshot(input));
    host.generation = 4;
    EXPECT_FALSE(controller->handleAcceptWordKey(tab()));
    EXPECT_EQ(overlay.lastHideReason(), "Key passed through because no valid suggestion was ready.");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"expire-excerpt", "cancel", "reset(clearing)"}));
    runLoop.drain();
    EXPECT_EQ(host.stages, (std::vector<std::string>{"tab-passed-through"}));

    host.disabledBecause = "Dravel is turned off.";
    EXPECT_FALSE(controller->handleFullAcceptKey(tab()));
    EXPECT_EQ(overlay.lastHideReason(), "Dravel is turned off.");
}

// Once the last chunk is in, nothing is on screen: a second press is the
// host's at once, whether the window closes by itself, by a close or by the
// follow-up, which takes nothing for it.
TEST_F(SuggestionAcceptanceControllerTest, APressAfterTheLastChunkIsTheHostsAtOnce) {
    enum class Then { followUp, close, backstop };
    for (const Then then : {Then::followUp, Then::close, Then::backstop}) {
        SCOPED_TRACE(static_cast<int>(then));
        inserter.inserted.clear();
        show("Hello ", "world");
        hostPublishesInsertions();
        ASSERT_TRUE(controller->handleAcceptWordKey(tab()));
        EXPECT_FALSE(controller->handleAcceptWordKey(tab()));
        switch (then) {
            case Then::followUp:
                show("Hello world ", "and more");
                controller->closePostExhaustionWindow();
                break;
            case Then::close: controller->closePostExhaustionWindow(); break;
            case Then::backstop: advance(800ms); break;
        }
        EXPECT_EQ(inserter.inserted, (std::vector<std::string>{"world"}));
        EXPECT_EQ(controller->postExhaustionState().window, Window::closed);
    }
}

TEST_F(SuggestionAcceptanceControllerTest, ASecondPressWithinTheWindowTakesTheRest) {
    SuggestionSettingsSnapshot settings = defaultTestSettings();
    settings.doubleTapAcceptsEntireSuggestion = true;
    controller->useSettings(settings);
    show("Say ", "one two three");
    hostPublishesInsertions();
    ASSERT_TRUE(controller->handleAcceptWordKey(tab()));
    // Time passes between the presses with nothing else happening.
    clock.setWithoutFiring(clock.now() + 200ms);
    ASSERT_TRUE(controller->handleAcceptWordKey(tab()));
    EXPECT_EQ(inserter.inserted, (std::vector<std::string>{"one", " two three"}));

    // Another key in between ends the double press.
    inserter.inserted.clear();
    show("Say ", "one two three");
    ASSERT_TRUE(controller->handleAcceptWordKey(tab()));
    controller->forgetDoubleTap();
    clock.setWithoutFiring(clock.now() + 100ms);
    ASSERT_TRUE(controller->handleAcceptWordKey(tab()));
    EXPECT_EQ(inserter.inserted, (std::vector<std::string>{"one", " two"}));
}

TEST_F(SuggestionAcceptanceControllerTest, AnOfferedCorrectionReplacesTheWordWhenAccepted) {
    input = makeInput("I saw teh ");
    focus.publish(supportedSnapshot(input));
    controller->offerTypoCorrection("teh", "the", input, 3);
    ASSERT_TRUE(interactionState.tracked);
    EXPECT_EQ(interactionState.tracked->session.kind, SuggestionKind::correction("teh"));
    EXPECT_EQ(host.phase, SuggestionPipelinePhase::ready());
    EXPECT_EQ(host.stages.back(), "typo-correction-ready");
    EXPECT_TRUE(host.called("prepare"));
    EXPECT_TRUE(bridge.isVisible());

    EXPECT_TRUE(controller->handleAcceptWordKey(tab()));
    ASSERT_EQ(inserter.replacements.size(), 1u);
    EXPECT_EQ(inserter.replacements[0], (FakeInserter::Replacement{4, "the ", std::string("teh ")}));
    EXPECT_EQ(overlay.lastHideReason(), "Overlay hidden because Tab accepted a typo correction.");
    EXPECT_TRUE(host.called("poll(awaiting)"));
    runLoop.drain();
    EXPECT_EQ(controller->acceptedWordCount().get(), 1);
    EXPECT_EQ(host.stages.back(), "Tab-accepted-correction");
}

TEST_F(SuggestionAcceptanceControllerTest, AnAutomaticCorrectionIsCheckedAgainstWhatTheHostPublishes) {
    input = makeInput("I saw teh ");
    focus.publish(supportedSnapshot(input));
    controller->autoCorrectTypo("teh", "the", input, 3);
    ASSERT_EQ(inserter.replacements.size(), 1u);
    EXPECT_EQ(overlay.lastHideReason(), "Overlay hidden because Dravel automatically fixed a typo.");
    EXPECT_TRUE(host.called("prepare"));
    EXPECT_TRUE(host.called("commit"));
    EXPECT_TRUE(host.called("poll(awaiting)"));

    // The host lost a character: the follow-up prepared for it goes, and a
    // new suggestion is asked for.
    FocusedInputSnapshot published = input;
    published.precedingText = "I saw th ";
    published.selection = TextRange{9, 0};
    focus.publish(supportedSnapshot(published));
    interactionState.tracked.reset();
    advance(30ms);
    EXPECT_EQ(host.stages.back(), "replacement-mismatch");
    EXPECT_TRUE(host.called("discard"));
    EXPECT_TRUE(host.called("schedule(0)"));
}

TEST_F(SuggestionAcceptanceControllerTest, AnAutomaticCorrectionOfAFieldThatMovedOnIsSkipped) {
    input = makeInput("I saw teh ");
    const FocusedInputSnapshot raw = input;
    input.precedingText += "a";
    focus.publish(supportedSnapshot(input));
    controller->autoCorrectTypo("teh", "the", raw, 3);
    EXPECT_TRUE(inserter.replacements.empty());
    EXPECT_EQ(overlay.lastHideReason(), "Overlay hidden because the automatic correction target changed.");
    EXPECT_EQ(host.stages.back(), "typo-auto-correction-stale");
}

TEST_F(SuggestionAcceptanceControllerTest, TheStoredWordCountCarriesOver) {
    defaults.setInteger("dravelTotalAcceptedWordCount", 41);
    build(defaultTestSettings());
    EXPECT_EQ(controller->acceptedWordCount().get(), 41);
    defaults.setInteger("dravelTotalAcceptedWordCount", -3);
    build(defaultTestSettings());
    EXPECT_EQ(controller->acceptedWordCount().get(), 0);
}

}  // namespace
}  // namespace dravel::testing
