#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kRestartHide = "Overlay hidden while refreshing a diverged typing prediction.";

// A request in flight for "Hello wor" with a typing prediction.
struct TypingPredictionFixture {
    explicit TypingPredictionFixture(SuggestionSettingsSnapshot settings = defaultTestSettings(),
                                     std::string trailing = {})
        : h(std::move(settings)) {
        coordinatorLogs().clear();
        h.focusOn(makeInput("Hello wor", trailing));
        workID = h.workController().schedule(std::chrono::minutes(1), [](std::uint64_t) {});
        context = h.interactionState.contextBuffer().update(makeInput("Hello wor", trailing));
        h.workAhead().typing().beginTypingPrediction(context);
    }
    const std::optional<TypingPredictionCandidate>& candidate() { return h.workAhead().typing().typingPrediction(); }
    SuggestionResult result(const std::string& text, double latency = 0.05) const {
        SuggestionResult r;
        r.generation = context.generation;
        r.rawText = text;
        r.text = text;
        r.latency = latency;
        return r;
    }
    // The records of one stage, as (message, generation) pairs.
    std::vector<std::pair<std::string, std::string>> stage(std::string_view name) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& record : coordinatorLogs().records()) {
            std::string stageName;
            std::string generation;
            for (const auto& [key, value] : record.metadata) {
                if (key == "stage") stageName = value.string();
                if (key == "generation") generation = value.string();
            }
            if (stageName == name) out.emplace_back(record.message, generation);
        }
        return out;
    }

    CoordinatorHarness h;
    std::uint64_t workID = 0;
    FocusedInputContext context;
};

TEST(TypingPredictionTest, CandidateOnlyWherePredictionAheadApplies) {
    struct Case {
        const char* name;
        std::function<void(SuggestionSettingsSnapshot&)> settings;
        std::function<void(FocusedInputContext&)> context;
        bool prefetchDisabled;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"ordinary field", [](auto&) {}, [](auto&) {}, false, true},
        {"setting off", [](auto& s) { s.predictAheadWhileTyping = false; }, [](auto&) {}, false, false},
        {"endpoint engine", [](auto& s) { s.selectedEngine = SuggestionEngineKind::openAICompatible; },
         [](auto&) {}, false, false},
        {"secure field", [](auto&) {}, [](auto& c) { c.isSecure = true; }, false, false},
        {"text selected", [](auto&) {}, [](auto& c) { c.selection = TextRange{2, 3}; }, false, false},
        {"switched off by default", [](auto&) {}, [](auto&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuggestionSettingsSnapshot settings = defaultTestSettings();
        c.settings(settings);
        CoordinatorHarness h(settings);
        if (c.prefetchDisabled) h.defaults.setBool("dravelSpeculativePrefetchDisabled", true);
        FocusedInputContext context(makeInput("Hello wor"), 3);
        c.context(context);
        h.workAhead().typing().beginTypingPrediction(context);
        EXPECT_EQ(h.workAhead().typing().typingPrediction().has_value(), c.expected);
    }

    auto foundation = defaultTestSettings();
    foundation.selectedEngine = SuggestionEngineKind::appleIntelligence;
    TypingPredictionFixture f(foundation);
    ASSERT_TRUE(f.candidate().has_value());
    EXPECT_TRUE(f.candidate()->requiresInitialPrediction);
    EXPECT_FALSE(f.h.workAhead().typing().retainTypingPrediction("l")) << "nothing predicted yet";
}

TEST(TypingPredictionTest, TypedTextIsRetainedWhileThePredictionCoversIt) {
    TypingPredictionFixture f;
    f.h.workAhead().typing().handlePartialResult(f.result("ld and"), f.workID, false);
    EXPECT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
    EXPECT_TRUE(f.h.workAhead().typing().retainTypingPrediction("d"));
    EXPECT_FALSE(f.h.workAhead().typing().retainTypingPrediction("x")) << "contradicts the prediction";
    ASSERT_TRUE(f.candidate().has_value());
    EXPECT_EQ(f.candidate()->typedText, "ld");
    const auto retained = f.stage("typing-prediction-retained");
    ASSERT_EQ(retained.size(), 2u);
    EXPECT_EQ(retained[0].first, "Kept the current prediction while validating matching typed text.");
    EXPECT_EQ(retained[0].second, std::to_string(f.context.generation));
}

TEST(TypingPredictionTest, PartialsRecordFirstTextOncePerWorkAndIgnoreStaleWork) {
    TypingPredictionFixture f;
    f.h.workAhead().typing().handlePartialResult(f.result("l", 0.0125), f.workID + 1, false);
    EXPECT_FALSE(f.h.scheduler().engineLatency().medianFirstTextMilliseconds(SuggestionEngineKind::llamaOpenSource));
    f.h.workAhead().typing().handlePartialResult(f.result("l", 0.0125), f.workID, false);
    f.h.workAhead().typing().handlePartialResult(f.result("ld", 0.0400), f.workID, false);
    EXPECT_EQ(f.h.scheduler().engineLatency().medianFirstTextMilliseconds(SuggestionEngineKind::llamaOpenSource), 13);
    ASSERT_TRUE(f.candidate().has_value());
    EXPECT_EQ(f.candidate()->answer.result.text, "ld");
}

TEST(TypingPredictionTest, DivergingModelOutputRestarts) {
    TypingPredictionFixture f;
    ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
    f.h.workAhead().typing().handlePartialResult(f.result("xy"), f.workID, false);
    EXPECT_FALSE(f.candidate().has_value());
    EXPECT_EQ(f.h.overlay.lastHideReason(), kRestartHide);
    const auto restarted = f.stage("typing-prediction-restarted");
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_EQ(restarted[0].first, "Model output diverged from typed text.");
    EXPECT_NE(f.h.workController().latestWorkID(), f.workID) << "the in-flight work is cancelled";
}

TEST(TypingPredictionTest, CoveredFinalResultIsReusedOnceTheHostShowsTheTyping) {
    TypingPredictionFixture f;
    ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
    ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("d"));
    int done = 0;
    f.h.workAhead().typing().handleFinalResult(f.result("ld and more"), f.workID, [&] { ++done; });
    EXPECT_EQ(done, 0) << "waits for the host to publish the typed characters";
    f.h.advance(40ms);
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(f.candidate().has_value());

    const std::uint64_t pollGeneration = f.h.workAhead().hostPublishPollGeneration();
    f.h.focusOn(makeInput("Hello world"));
    f.h.advance(20ms);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(f.candidate().has_value());
    EXPECT_EQ(f.h.workAhead().hostPublishPollGeneration(), pollGeneration + 1);
    const auto reused = f.stage("typing-prediction-reused");
    ASSERT_EQ(reused.size(), 1u);
    EXPECT_EQ(reused[0].first, "Reused a background prediction after 2 typed characters.");
    EXPECT_TRUE(f.stage("typing-prediction-restarted").empty());
}

TEST(TypingPredictionTest, DeliveryRestartsWhenTheRestIsUnusable) {
    struct Case {
        const char* name;
        std::string finalText;
        std::string trailing;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"typing used up the answer", "ld ", "", "Typing exhausted the prepared answer; requesting the next words."},
        {"the rest repeats the text after the caret", "ld again and again", " again and again",
         "The rebased prediction repeats the text after the caret."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingPredictionFixture f(defaultTestSettings(), c.trailing);
        ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
        ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("d"));
        int done = 0;
        f.h.workAhead().typing().handleFinalResult(f.result(c.finalText), f.workID, [&] { ++done; });
        f.h.focusOn(makeInput("Hello world", c.trailing));
        f.h.advance(20ms);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(f.h.overlay.lastHideReason(), kRestartHide);
        const auto restarted = f.stage("typing-prediction-restarted");
        ASSERT_EQ(restarted.size(), 1u);
        EXPECT_EQ(restarted[0].first, c.reason);
    }
}

TEST(TypingPredictionTest, DeliveryRestartsWhenTheFieldLeavesThePath) {
    TypingPredictionFixture f;
    ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
    int done = 0;
    f.h.workAhead().typing().handleFinalResult(f.result("ld and more"), f.workID, [&] { ++done; });
    FocusedInputSnapshot moved = makeInput("Hello wor");
    moved.selection.location -= 2;  // the caret moved while the loop waits
    f.h.focusOn(moved);
    f.h.advance(20ms);
    EXPECT_EQ(done, 1);
    const auto restarted = f.stage("typing-prediction-restarted");
    ASSERT_EQ(restarted.size(), 1u);
    // The snapshot handler or the delivery loop, whichever sees the move first.
    EXPECT_TRUE(restarted[0].first == "The focused text changed before prediction delivery." ||
                restarted[0].first == "Focus or surrounding text invalidated the typing prediction.")
        << restarted[0].first;
}

TEST(TypingPredictionTest, FinalResultsThatCannotBeUsedAsPredicted) {
    {
        SCOPED_TRACE("final does not cover the typing");
        TypingPredictionFixture f;
        ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
        int done = 0;
        f.h.workAhead().typing().handleFinalResult(f.result("xyz"), f.workID, [&] { ++done; });
        EXPECT_EQ(done, 1);
        const auto restarted = f.stage("typing-prediction-restarted");
        ASSERT_EQ(restarted.size(), 1u);
        EXPECT_EQ(restarted[0].first, "Final prediction did not cover the typed text.");
    }
    {
        SCOPED_TRACE("nothing typed and no typing rhythm: delivered at once");
        TypingPredictionFixture f;
        int done = 0;
        f.h.workAhead().typing().handleFinalResult(f.result("ld and more"), f.workID, [&] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(f.candidate().has_value());
        EXPECT_TRUE(f.stage("typing-prediction-restarted").empty());
    }
    {
        SCOPED_TRACE("another generation goes to the ordinary delivery");
        TypingPredictionFixture f;
        ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
        SuggestionResult other = f.result("xyz");
        other.generation += 5;
        int done = 0;
        f.h.workAhead().typing().handleFinalResult(other, f.workID, [&] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(f.candidate().has_value());
        EXPECT_TRUE(f.stage("typing-prediction-restarted").empty());
    }
}

TEST(TypingPredictionTest, ExpiryRestartsWhenATimeBudgetIsSpent) {
    struct Case {
        const char* name;
        std::optional<std::string> partialBeforeTyping;
        std::chrono::milliseconds quiet;
        std::chrono::milliseconds spent;
    };
    const std::vector<Case> cases = {
        {"host shows nothing of the typing", "ld and more", 390ms, 20ms},
        {"typing runs ahead of the prediction", std::nullopt, 140ms, 20ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingPredictionFixture f;
        if (c.partialBeforeTyping) f.h.workAhead().typing().handlePartialResult(f.result(*c.partialBeforeTyping), f.workID, false);
        ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
        f.h.advance(c.quiet);
        EXPECT_TRUE(f.candidate().has_value());
        f.h.advance(c.spent);
        EXPECT_FALSE(f.candidate().has_value());
        const auto restarted = f.stage("typing-prediction-restarted");
        ASSERT_EQ(restarted.size(), 1u);
        EXPECT_EQ(restarted[0].first, "Prediction catch-up or host publication exceeded its time budget.");
        EXPECT_EQ(f.h.overlay.lastHideReason(), kRestartHide);
    }
}

TEST(TypingPredictionTest, PublishedTypingWithinBudgetKeepsThePrediction) {
    TypingPredictionFixture f;
    f.h.workAhead().typing().handlePartialResult(f.result("ld and more"), f.workID, false);
    ASSERT_TRUE(f.h.workAhead().typing().retainTypingPrediction("l"));
    f.h.focusOn(makeInput("Hello worl"));
    EXPECT_TRUE(f.h.workAhead().typing().typingPredictionCoversHostPublication());
    f.h.advance(1s);
    EXPECT_TRUE(f.candidate().has_value()) << "no deadline once the host shows the covered typing";
    f.h.focusOn(makeInput("Hello worx"));
    EXPECT_FALSE(f.h.workAhead().typing().typingPredictionCoversHostPublication());
}

TEST(TypingPredictionTest, RebasedPredictionRejections) {
    struct Case {
        const char* name;
        std::string rebased;
        FocusedInputSnapshot snapshot;
        bool suggestWithinWords;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"only white space left", " \n", makeInput("Hello world"), true,
         "Typing exhausted the prepared answer; requesting the next words."},
        {"repeats the text after the caret", " is here", makeInput("Hello world", " is here already"), true,
         "The rebased prediction repeats the text after the caret."},
        {"caret inside a word", "ld", makeInput("Hello wor"), false,
         "Waiting for a word boundary before offering a new suggestion."},
        {"usable", "and more", makeInput("Hello world "), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = defaultTestSettings();
        settings.suggestWithinWords = c.suggestWithinWords;
        CoordinatorHarness h(settings);
        EXPECT_EQ(h.workAhead().typing().rebasedPredictionRejection(c.rebased, c.snapshot), c.reason);
    }
}

TEST(TypingPredictionTest, TypingPauseWaitAnswersWhetherTheWorkIsCurrent) {
    TypingPredictionFixture f;
    std::vector<bool> answers;
    f.h.delivery().waitForTypingPause(f.workID, [&](bool current) { answers.push_back(current); });
    f.h.delivery().waitForTypingPause(f.workID + 1, [&](bool current) { answers.push_back(current); });
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace dravel::testing
