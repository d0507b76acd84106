#include "tests/Dravel/suggestion/coordinator/CoordinatorTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;
using Engine = SuggestionEngineKind;

std::string debounceMessage(std::int64_t window, std::int64_t remaining) {
    return "Debouncing (" + std::to_string(window) + "ms window, " + std::to_string(remaining) +
           "ms remaining) before generating.";
}

struct WindowCase {
    const char* name;
    Engine engine;
    std::int64_t debounceSetting;
    std::optional<std::int64_t> lastCompletion;
    std::vector<std::int64_t> firstTextSamples;
    std::int64_t elapsed;
    std::int64_t expectedWindow;
};

TEST(SuggestionSchedulingTest, DebounceWindowFollowsTheSelectedEngineAndItsMeasuredLatency) {
    const std::vector<WindowCase> cases{
        {"endpoint, nothing measured, short setting", Engine::openAICompatible, 150, {}, {}, 0, 180},
        {"endpoint, nothing measured, long setting", Engine::openAICompatible, 250, {}, {}, 0, 250},
        {"endpoint, zero completion counts as none", Engine::openAICompatible, 150, 0, {}, 0, 180},
        {"endpoint 300", Engine::openAICompatible, 150, 300, {}, 0, 100},
        {"endpoint 301", Engine::openAICompatible, 150, 301, {}, 0, 150},
        {"endpoint 700", Engine::openAICompatible, 150, 700, {}, 0, 150},
        {"endpoint 701", Engine::openAICompatible, 150, 701, {}, 0, 220},
        {"endpoint ignores first text", Engine::openAICompatible, 150, 701, {30}, 0, 220},
        {"local median 60", Engine::llamaOpenSource, 90, 500, {60}, 0, 0},
        {"local median 61", Engine::llamaOpenSource, 90, 500, {61}, 0, 10},
        {"local median 120", Engine::llamaOpenSource, 90, 500, {120}, 0, 10},
        {"local median 121", Engine::llamaOpenSource, 90, 500, {121}, 0, 20},
        {"system model median 60", Engine::appleIntelligence, 90, {}, {60}, 0, 0},
        {"local completion 70", Engine::llamaOpenSource, 90, 70, {}, 0, 15},
        {"local completion 71", Engine::llamaOpenSource, 90, 71, {}, 0, 25},
        {"local completion 140", Engine::llamaOpenSource, 90, 140, {}, 0, 25},
        {"local completion 141", Engine::llamaOpenSource, 90, 141, {}, 0, 55},
        {"local, neither measured", Engine::llamaOpenSource, 90, {}, {}, 0, 90},
        {"local, zero median falls back to completion", Engine::llamaOpenSource, 90, 70, {0}, 0, 15},
        {"elapsed shortens the wait", Engine::openAICompatible, 250, {}, {}, 100, 250},
        {"elapsed beyond the window", Engine::llamaOpenSource, 90, 141, {}, 400, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = defaultTestSettings();
        settings.selectedEngine = c.engine;
        settings.debounceMilliseconds = c.debounceSetting;
        CoordinatorHarness h(settings);
        h.focusOn(makeInput("Hello there "));
        auto& latency = h.scheduler().engineLatency();
        if (c.lastCompletion) latency.lastCompletionMilliseconds[c.engine] = *c.lastCompletion;
        if (!c.firstTextSamples.empty()) latency.recentFirstTextMilliseconds[c.engine] = c.firstTextSamples;
        coordinatorLogs().clear();

        h.requests().scheduleSuggestion(std::chrono::milliseconds(c.elapsed));

        const auto records = stageRecords("debouncing");
        ASSERT_EQ(records.size(), 1u);
        const std::int64_t remaining = std::max<std::int64_t>(0, c.expectedWindow - c.elapsed);
        EXPECT_EQ(records[0].message, debounceMessage(c.expectedWindow, remaining));
        EXPECT_EQ(metadataValue(records[0], "work_id"), std::to_string(h.workController().latestWorkID()));
        EXPECT_EQ(metadataValue(records[0], "request_id"), "req_none");
        EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::debouncing());
    }
}

TEST(SuggestionSchedulingTest, OnlyTheNewestScheduledWorkRuns) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello there "));
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    const auto first = h.workController().latestWorkID();
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    const auto second = h.workController().latestWorkID();
    EXPECT_GT(second, first);

    // The request's freshness check polls once per run of the work.
    h.focus.lastCapture.reset();
    const int refreshesBefore = h.focus.refreshCount;
    h.advance(200ms);
    EXPECT_EQ(h.focus.refreshCount, refreshesBefore + 1);
}

TEST(SuggestionSchedulingTest, InvalidatedWorkNeverRuns) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello there "));
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    h.workController().invalidate();
    h.focus.lastCapture.reset();
    const int refreshesBefore = h.focus.refreshCount;
    h.advance(200ms);
    EXPECT_EQ(h.focus.refreshCount, refreshesBefore);
    EXPECT_TRUE(h.engine.requests.empty());
}

TEST(SuggestionSchedulingTest, AReasonToDisableSchedulesNothing) {
    auto settings = defaultTestSettings();
    settings.isTemporarilyPaused = true;
    CoordinatorHarness h(settings);
    h.focusOn(makeInput("Hello there "));
    coordinatorLogs().clear();

    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is temporarily paused."));
    EXPECT_FALSE(h.workController().hasPendingDebounce());
    EXPECT_TRUE(stageRecords("debouncing").empty());
    h.advance(200ms);
    EXPECT_TRUE(h.engine.requests.empty());
}

TEST(SuggestionSchedulingTest, SchedulingDropsTheSpeculativeBetAndContinuationWork) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello there "));
    const auto continuationBefore = h.workAhead().continuationWorkController().latestWorkID();
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    EXPECT_GT(h.workAhead().continuationWorkController().latestWorkID(), continuationBefore);
    EXPECT_TRUE(h.workAhead().speculativeBet().isIdle());
    EXPECT_FALSE(h.workAhead().preparedContinuation().has_value());
    EXPECT_FALSE(h.workAhead().typing().typingPrediction().has_value());
}

// ---- Latency samples ------------------------------------------------------

TEST(SuggestionSchedulingTest, FirstTextMedianIsTheUpperMedianOfTheNewestThreeSamples) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> samples;
        std::optional<std::int64_t> median;
    };
    const std::vector<Case> cases{
        {"none", {}, std::nullopt},
        {"three", {40, 90, 200}, 90},
        {"two: the upper", {40, 90}, 90},
        {"a fourth drops the oldest", {10, 90, 200, 300}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineLatencyTracker tracker;
        std::uint64_t workID = 1;
        for (auto sample : c.samples) tracker.recordFirstText(sample, Engine::llamaOpenSource, workID++);
        EXPECT_EQ(tracker.medianFirstTextMilliseconds(Engine::llamaOpenSource), c.median);
        EXPECT_EQ(tracker.medianFirstTextMilliseconds(Engine::openAICompatible), std::nullopt);
    }
}

TEST(SuggestionSchedulingTest, OneFirstTextSamplePerWork) {
    EngineLatencyTracker tracker;
    tracker.recordFirstText(40, Engine::llamaOpenSource, 7);
    tracker.recordFirstText(400, Engine::llamaOpenSource, 7);
    EXPECT_EQ(tracker.recentFirstTextMilliseconds[Engine::llamaOpenSource], std::vector<std::int64_t>{40});
}

// ---- Typing cadence -------------------------------------------------------

struct Keystroke {
    std::string characters;
    double at;  // seconds of uptime
};

// The uptime reading `seconds` after the clock's epoch, to the millisecond.
platform::MonotonicTime uptime(double seconds) {
    return platform::MonotonicTime{} + std::chrono::milliseconds(std::llround(seconds * 1000));
}

TypingCadence cadenceAfter(const std::vector<Keystroke>& keys, std::uint64_t key = 9) {
    TypingCadence cadence;
    for (const auto& k : keys) cadence.recordKeystroke(k.characters, key, uptime(k.at));
    return cadence;
}

TEST(SuggestionSchedulingTest, CadenceKeepsOnlyPlausibleIntervalsBetweenLetters) {
    struct Case {
        const char* name;
        std::vector<Keystroke> keys;
        std::vector<double> intervals;
        std::optional<double> lastLetterAt;
    };
    const std::vector<Case> cases{
        {"two letters", {{"a", 1.0}, {"b", 1.2}}, {0.2}, 1.2},
        {"0.7 s apart empties the intervals", {{"a", 1.0}, {"b", 1.2}, {"c", 1.9}}, {}, 1.9},
        {"too fast empties the intervals", {{"a", 1.0}, {"b", 1.2}, {"c", 1.21}}, {}, 1.21},
        {"a space keeps the intervals but breaks the chain", {{"a", 1.0}, {"b", 1.2}, {" ", 1.3}, {"c", 1.4}},
         {0.2}, 1.4},
        {"several characters break the chain", {{"a", 1.0}, {"bc", 1.1}, {"d", 1.2}}, {}, 1.2},
        {"only the newest six stay",
         {{"a", 1.0}, {"b", 1.1}, {"c", 1.2}, {"d", 1.3}, {"e", 1.4}, {"f", 1.5}, {"g", 1.6}, {"h", 1.8}},
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.2}, 1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TypingCadence cadence = cadenceAfter(c.keys);
        ASSERT_EQ(cadence.intervals.size(), c.intervals.size());
        for (std::size_t i = 0; i < c.intervals.size(); ++i)
            EXPECT_NEAR(platform::secondsOf(cadence.intervals[i]), c.intervals[i], 1e-9);
        ASSERT_EQ(cadence.lastLetterAt.has_value(), c.lastLetterAt.has_value());
        if (c.lastLetterAt) { EXPECT_EQ(*cadence.lastLetterAt, uptime(*c.lastLetterAt)); }
    }
}

TEST(SuggestionSchedulingTest, CadenceStartsOverInAnotherField) {
    TypingCadence cadence = cadenceAfter({{"a", 1.0}, {"b", 1.2}}, 1);
    cadence.recordKeystroke("c", 2, uptime(1.3));
    EXPECT_TRUE(cadence.intervals.empty());
    EXPECT_EQ(cadence.identityKey, 2u);
    EXPECT_EQ(cadence.lastLetterAt, uptime(1.3));
}

TEST(SuggestionSchedulingTest, AdaptiveDelayStretchesHoldsWhileAWordIsTyped) {
    struct Case {
        const char* name;
        std::vector<Keystroke> keys;
        std::string preceding;
        double now;
        double expected;
    };
    const std::vector<Case> cases{
        {"one interval, 10 ms after the letter", {{"a", 1.0}, {"b", 1.2}}, "Hello wor", 1.21, 0.03},
        {"upper median 0.2 s, clamped to 0.05", {{"a", 1.0}, {"b", 1.2}, {"c", 1.4}}, "Hello wor", 1.4, 0.05},
        {"upper median 0.03 s, clamped to 0.02", {{"a", 1.0}, {"b", 1.03}, {"c", 1.06}}, "Hello wor", 1.06, 0.02},
        {"right after a space", {{"a", 1.0}, {"b", 1.2}}, "Hello ", 1.21, 0.0},
        {"the wait already passed", {{"a", 1.0}, {"b", 1.2}}, "Hello wor", 1.5, 0.0},
        {"a clock that went back", {{"a", 1.0}, {"b", 1.2}}, "Hello wor", 1.1, 0.04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TypingCadence cadence = cadenceAfter(c.keys);
        EXPECT_NEAR(platform::secondsOf(cadence.adaptiveDelay(9, c.preceding, uptime(c.now))), c.expected, 1e-9);
    }
    EXPECT_EQ(cadenceAfter({{"a", 1.0}, {"b", 1.2}}).adaptiveDelay(10, "Hello wor", uptime(1.21)),
              platform::Duration::zero());
}

}  // namespace
}  // namespace dravel::testing
