#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

using Phase = SuggestionPipelinePhase;

// Focuses the field and runs the guard over one final result made for it.
struct GuardRun {
    CoordinatorHarness& h;
    FocusedInputSnapshot input;
    FocusedInputContext context;

    GuardRun(CoordinatorHarness& harness, FocusedInputSnapshot field) : h(harness), input(std::move(field)) {
        h.defaults.setBool("dravelSpeculativePrefetchDisabled", true);
        h.defaults.setBool("dravelContinuationPrefetchDisabled", true);
        h.focusOn(input);
        h.workController().cancel();
        context = h.interactionState.contextBuffer().update(input);
    }
    void apply(const std::string& text, std::optional<std::string> suppressionReason = std::nullopt) {
        SuggestionResult result;
        result.generation = context.generation;
        result.rawText = text;
        result.text = text;
        result.latency = 0.12;
        result.suppressionReason = std::move(suppressionReason);
        h.delivery().applyGeneratedSuggestion(result, h.workController().latestWorkID(), context, input);
    }
};

TEST(OutputGuardTest, AnAllowedCompletionIsAdoptedShownAndCached) {
    CoordinatorHarness h;
    GuardRun run(h, makeInput("Hello "));
    run.apply("world is big", "emptyGeneration");

    EXPECT_EQ(h.overlay.visibleText(), "world is big");
    EXPECT_EQ(h.coordinator->state(), Phase::ready());
    EXPECT_EQ(h.metrics.shown, 1);
    EXPECT_EQ(h.metrics.revoked, std::vector<std::string>{"emptyGeneration"});
    ASSERT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.interactionState.tracked->session.fullText, "world is big");
    EXPECT_DOUBLE_EQ(h.interactionState.tracked->session.latency, 0.12);
    EXPECT_EQ(h.coordinator->latestGenerationNumber(), run.context.generation);
}

TEST(OutputGuardTest, DropsFollowTheirReasonAndCounter) {
    struct Case {
        const char* name;
        std::string preceding;
        std::string trailing;
        std::string completion;
        std::map<std::string, std::optional<std::string>, std::less<>> misspellings;
        std::string hideReason;
        std::string counter;
    };
    const std::vector<Case> cases{
        {"punctuation after a typed space", "Hello ", "", ", there", {},
         "Overlay hidden because the completion attached to a word the user had already ended.",
         "punctuationAfterTypedSpace"},
        {"misspelled leading word", "I ", "", "recieve it", {{"recieve", std::string("receive")}},
         "Overlay hidden because the completion failed the seam guard.", "leadingWordMisspelling"},
        {"empty continuation", "Hello ", "", "   ", {},
         "Overlay hidden because the model returned an empty continuation.", "emptyUnattributed"},
        {"empty continuation with a letter after the caret", "Hello wor", "ld", "", {},
         "Overlay hidden because the model returned an empty continuation.", "emptyUnattributed"},
    };
    for (const auto& c : cases) {
        CoordinatorHarness h;
        h.spellChecker.misspellings = c.misspellings;
        GuardRun run(h, makeInput(c.preceding, c.trailing));
        run.apply(c.completion);
        EXPECT_EQ(h.overlay.lastHideReason(), c.hideReason) << c.name;
        EXPECT_EQ(h.metrics.suppressed, std::vector<std::string>{c.counter}) << c.name;
        EXPECT_EQ(h.coordinator->state(), Phase::idle()) << c.name;
        EXPECT_EQ(h.metrics.shown, 0) << c.name;
        EXPECT_FALSE(h.interactionState.tracked.has_value()) << c.name;
    }
}

TEST(OutputGuardTest, PunctuationAfterALetterIsNotStale) {
    CoordinatorHarness h;
    GuardRun run(h, makeInput("Hello"));
    run.apply(", there");
    EXPECT_EQ(h.overlay.visibleText(), ", there");
    EXPECT_TRUE(h.metrics.suppressed.empty());
}

TEST(OutputGuardTest, AnEmptyResultWithAReasonIsHiddenButNotCounted) {
    CoordinatorHarness h;
    GuardRun run(h, makeInput("Hello "));
    run.apply("", "emptyGeneration");
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the model returned an empty continuation.");
    EXPECT_TRUE(h.metrics.suppressed.empty());
}

// A continuation the output filter withheld is not called empty: the hidden
// overlay says why it was dropped.
TEST(OutputGuardTest, AWithheldContinuationSaysWhyItWasDropped) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"repetitiveContent", "Overlay hidden because the model's continuation kept repeating itself."},
        {"echoesPrecedingText", "Overlay hidden because the model's continuation repeated text already in the field."},
        {"copiesPrecedingText", "Overlay hidden because the model's continuation repeated text already in the field."},
        {"duplicatesTrailingText",
         "Overlay hidden because the model's continuation repeated text already in the field."},
        {"scaffolding", "Overlay hidden because the model's continuation was not text to insert."},
        {"noWordContent", "Overlay hidden because the model's continuation was not text to insert."},
        {"normalizedToEmpty", "Overlay hidden because the model returned an empty continuation."},
        {"somethingNew", "Overlay hidden because the model returned an empty continuation."},
    };
    for (const auto& [reason, text] : cases) {
        CoordinatorHarness h;
        GuardRun run(h, makeInput("Hello "));
        run.apply("", reason);
        EXPECT_EQ(h.overlay.lastHideReason(), text) << reason;
        EXPECT_EQ(h.coordinator->state(), Phase::idle()) << reason;
    }
}

TEST(OutputGuardTest, AFailedSeamFallsBackToALocalWordEnding) {
    auto settings = defaultTestSettings();
    settings.extendedContext = "We keep an interesting collection.";
    CoordinatorHarness h(settings);
    GuardRun run(h, makeInput("What an interes"));
    run.apply("");
    EXPECT_EQ(h.overlay.visibleText(), "ting");
    EXPECT_EQ(h.coordinator->state(), Phase::ready());
    EXPECT_EQ(h.metrics.shown, 1);
    EXPECT_TRUE(h.metrics.suppressed.empty());
}

TEST(OutputGuardTest, APartialAllowanceShowsOnlyTheWordEndingFirst) {
    CoordinatorHarness h;
    h.spellChecker.misspellings["zorbble"] = std::nullopt;
    GuardRun run(h, makeInput("a zorb"));
    run.apply("ble more");
    ASSERT_TRUE(h.interactionState.tracked.has_value());
    const auto& session = h.interactionState.tracked->session;
    EXPECT_EQ(session.fullText, "ble more");
    EXPECT_EQ(session.initialVisibleCharacterCount, std::optional<long>(3));
    EXPECT_EQ(h.overlay.visibleText(), "ble");
}

TEST(OutputGuardTest, HostCompositionKeepsTheSessionWithoutPresenting) {
    CoordinatorHarness h;
    auto input = makeInput("Hello ");
    input.hostMarkedTextRange = TextRange{6, 1};
    GuardRun run(h, input);
    run.apply("world");
    EXPECT_TRUE(h.overlay.shown.empty());
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.coordinator->state(), Phase::ready());
}

}  // namespace
}  // namespace dravel::testing
