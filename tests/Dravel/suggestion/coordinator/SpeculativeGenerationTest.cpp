#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/foundation/Text.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

// Predictions off, so that nothing but the poll reads the field.
SuggestionSettingsSnapshot quietSettings() {
    SuggestionSettingsSnapshot settings = defaultTestSettings();
    settings.isGloballyEnabled = false;
    return settings;
}

// Starts a poll the way an acceptance does, on the field focused now.
void startPoll(CoordinatorHarness& h, bool awaitingContinuation) {
    const FocusSnapshot& current = h.focus.snapshot();
    const HostPublishBaseline baseline =
        HostPublishBaseline::from(current.context ? &*current.context : nullptr, awaitingContinuation);
    h.workAhead().hostPublishPollTick(baseline, h.clock.now(), h.workAhead().hostPublishPollGeneration(), 6ms);
}

TEST(SpeculativeGenerationTest, PollReadsTheFieldOnItsScheduleAndGivesUpAt392Milliseconds) {
    CoordinatorHarness h(quietSettings());
    h.focusOn(makeInput("Hello world"));
    const int before = h.focus.refreshCount;
    startPoll(h, false);
    h.advance(50ms);  // nominal 56: ticks 6 ... 54, every 8 ms
    EXPECT_EQ(h.focus.refreshCount - before, 7);
    h.advance(2s);
    EXPECT_EQ(h.focus.refreshCount - before, 19);
}

TEST(SpeculativeGenerationTest, PollEndsWhenTheHostPublishes) {
    struct Case {
        const char* name;
        FocusSnapshot published;
        bool awaitingContinuation;
        int expectedReads;
    };
    FocusedInputSnapshot moved = makeInput("Hello world");
    moved.selection.location -= 1;
    FocusedInputSnapshot otherField = makeInput("Hello world");
    otherField.elementIdentifier = "4242-9";
    const std::vector<Case> cases = {
        {"text before the caret changed", supportedSnapshot(makeInput("Hello world!")), false, 2},
        {"focused input lost", snapshotWithoutInput(), false, 2},
        {"caret moved", supportedSnapshot(moved), false, 2},
        {"another field", supportedSnapshot(otherField), false, 2},
        {"text changed while awaiting a continuation", supportedSnapshot(makeInput("Hello world!")), true, 2},
        {"caret moved while awaiting a continuation", supportedSnapshot(moved), true, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h(quietSettings());
        h.focusOn(makeInput("Hello world"));
        const int before = h.focus.refreshCount;
        startPoll(h, c.awaitingContinuation);
        h.focus.nextRefresh = c.published;  // the second read sees the host's publication
        h.advance(1s);
        EXPECT_EQ(h.focus.refreshCount - before, c.expectedReads);
    }
}

TEST(SpeculativeGenerationTest, SupersededPollStops) {
    CoordinatorHarness h(quietSettings());
    h.focusOn(makeInput("Hello world"));
    const int before = h.focus.refreshCount;
    startPoll(h, false);
    h.workAhead().cancel(false);
    h.advance(1s);
    EXPECT_EQ(h.focus.refreshCount - before, 1);
}

TEST(SpeculativeGenerationTest, PollHandsThePublicationToTheTypingPrediction) {
    CoordinatorHarness h(quietSettings());
    h.focusOn(makeInput("Hello wor"));
    h.workController().schedule(std::chrono::minutes(1), [](std::uint64_t) {});
    const FocusedInputContext context = h.interactionState.contextBuffer().update(makeInput("Hello wor"));
    h.workAhead().typing().beginTypingPrediction(context);
    ASSERT_TRUE(h.workAhead().typing().retainTypingPrediction("l"));
    const int before = h.focus.refreshCount;
    startPoll(h, false);
    h.advance(100ms);
    // A poll that kept going would have read the field thirteen times by now.
    EXPECT_LE(h.focus.refreshCount - before, 2) << "the typing prediction covers the pending publication";
}

// A secure field or one whose read is blocked never reaches the engine, by
// any of the ways the coordinator works ahead.
TEST(SpeculativeGenerationTest, BlockedOrSecureFieldsNeverReachTheEngine) {
    struct Field {
        const char* name;
        std::function<void(CoordinatorHarness&, FocusedInputSnapshot&)> focus;
    };
    const std::vector<Field> fields = {
        {"secure field",
         [](CoordinatorHarness& h, FocusedInputSnapshot& input) {
             input.isSecure = true;
             h.focusOn(input);
         }},
        {"blocked read",
         [](CoordinatorHarness& h, FocusedInputSnapshot& input) {
             FocusSnapshot blocked = supportedSnapshot(input);
             blocked.capability = FocusCapability::blocked("The application refused the read.");
             h.focus.publish(blocked);
         }},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        CoordinatorHarness h;
        FocusedInputSnapshot input = makeInput("Hello wor");
        field.focus(h, input);
        const ActiveSuggestionSession session(FocusedInputContext(input, 1), "ld", std::nullopt, true, 0, 0.05,
                                              SuggestionKind::continuation());
        CapturedInputEvent typed;
        typed.kind = CapturedInputEvent::Kind::textMutation;
        typed.characters = "l";

        h.workAhead().startPostAcceptanceGeneration(input, "ld");
        h.workAhead().speculateOnTypedCharacter(typed, session);
        h.workAhead().startTypedCharacterGeneration("l", input, std::nullopt);
        h.workAhead().prepareContinuation(session, input);
        h.workAhead().prefetchContinuation(session.withConsumedCharacterCount(1), input);
        h.advance(1s);

        EXPECT_TRUE(h.engine.requests.empty());
        EXPECT_TRUE(h.engine.prewarmedGenerations.empty());
        EXPECT_TRUE(h.workAhead().speculativeBet().isIdle());
        EXPECT_FALSE(h.workAhead().preparedContinuation().has_value());
    }
}

// Focus tracking reads only a window of the text before the caret. In a
// document longer than that window the host's publication of a typed letter
// shows the window moved on by one unit; it is still exactly the text the
// speculation was made for, so the generation in flight is kept.
TEST(SpeculativeGenerationTest, TypedLetterInALongDocumentIsValidatedThroughTheTextWindow) {
    std::string document;
    while (document.size() < 6000) document += "The quick brown fox jumps over the lazy dog. ";
    document += "over the lazy do";
    const auto asRead = [](const std::string& field) {
        const long units = static_cast<long>(platform::text::utf16Length(field));
        return makeInput(std::string(textWindow(field, units, 0).text));
    };
    CoordinatorHarness h;
    h.focusOn(asRead(document));
    h.advance(1s);
    const std::size_t requestsBefore = h.engine.requests.size();

    CapturedInputEvent typed;
    typed.kind = CapturedInputEvent::Kind::textMutation;
    typed.keyCode = 5;
    typed.characters = "g";
    h.press(typed);
    h.focus.nextRefresh = supportedSnapshot(asRead(document + "g"));
    h.advance(100ms);

    EXPECT_EQ(h.engine.requests.size(), requestsBefore + 1) << "one generation, made before the host published";
    EXPECT_FALSE(h.workAhead().speculativeBet().isIdle()) << "the bet holds until its result arrives";
}

TEST(SpeculativeGenerationTest, MissedSpeculationIsLoggedWithWhereTheTextsDiffer) {
    CoordinatorHarness h;
    coordinatorLogs().clear();
    const FocusedInputContext expected(makeInput("Hello wonderful world", " end"), 4);
    const FocusedInputSnapshot published = makeInput("Hello wonderous world", " end");
    h.workAhead().logSpeculationMiss(expected, published);
    const auto records = coordinatorLogs().records();
    ASSERT_FALSE(records.empty());
    const auto& record = records.back();
    EXPECT_EQ(record.message, "Speculation missed the published text");
    std::map<std::string, std::string> metadata;
    for (const auto& [key, value] : record.metadata) metadata[key] = value.string();
    EXPECT_EQ(metadata["stage"], "speculation-missed");
    EXPECT_EQ(metadata["same_session"], "true");
    EXPECT_EQ(metadata["expected_utf16"], "21");
    EXPECT_EQ(metadata["published_utf16"], "21");
    EXPECT_EQ(metadata["first_difference"], "12");
    EXPECT_EQ(metadata["expected_selection"], "21");
    EXPECT_EQ(metadata["published_selection"], "21");
    EXPECT_EQ(metadata["trailing_matches"], "true");
}

}  // namespace
}  // namespace dravel::testing
