#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

std::uint64_t currentWork(CoordinatorHarness& h) { return h.coordinator->workController().latestWorkID(); }

SuggestionSettingsSnapshot streamingSettings(bool showFollowingWords = true) {
    auto settings = defaultTestSettings();
    settings.streamSuggestionsWhileGenerating = true;
    settings.showFollowingWords = showFollowingWords;
    return settings;
}

// Starts a request for the field and applies partials of it directly.
struct StreamFixture {
    CoordinatorHarness h;
    std::uint64_t workID = 0;
    explicit StreamFixture(SuggestionSettingsSnapshot settings = streamingSettings(),
                           FocusedInputSnapshot input = makeInput("Hello "))
        : h(std::move(settings)) {
        h.defaults.setBool("dravelSpeculativePrefetchDisabled", true);
        h.defaults.setBool("dravelContinuationPrefetchDisabled", true);
        h.focusOn(std::move(input));
        h.coordinator->workController().cancel();
        h.coordinator->runGenerationRequest(currentWork(h));
        h.drain();
        workID = currentWork(h);
    }
    void partial(const std::string& text) {
        auto r = ScriptedEngine::resultFor(h.engine.last()->request, text);
        h.coordinator->applyStreamedPartial(r, workID);
    }
};

TEST(StreamingPresentationTest, StreamedTextOnlyEverGrows) {
    StreamFixture f;
    f.partial("world is");
    f.partial("planet");          // does not continue what is shown
    f.partial("world is big and");
    f.partial("world");           // shorter
    EXPECT_EQ(f.h.overlay.shown, (std::vector<std::string>{"world is", "world is big and"}));
    ASSERT_TRUE(f.h.interactionState.tracked.has_value());
    EXPECT_EQ(f.h.interactionState.tracked->session.fullText, "world is big and");
}

TEST(StreamingPresentationTest, AnUnfinishedLastWordWaitsButTheFirstChunkShows) {
    StreamFixture f(streamingSettings(false));
    f.partial("world");
    f.partial("world is bi");
    ASSERT_TRUE(f.h.interactionState.tracked.has_value());
    EXPECT_EQ(f.h.interactionState.tracked->session.fullText, "world is ");
}

TEST(StreamingPresentationTest, APartialOfAnOlderGenerationNeedsABetToSurvive) {
    StreamFixture f;
    auto r = ScriptedEngine::resultFor(f.h.engine.last()->request, "world");
    f.h.focusOn(makeInput("Hello there "));
    f.h.coordinator->workController().cancel();
    f.h.coordinator->applyStreamedPartial(r, currentWork(f.h));
    EXPECT_TRUE(f.h.overlay.shown.empty());
}

TEST(StreamingPresentationTest, PartialsOfSupersededWorkShowNothing) {
    StreamFixture f;
    f.h.coordinator->workController().invalidate();
    f.partial("world");
    EXPECT_TRUE(f.h.overlay.shown.empty());
}

TEST(StreamingPresentationTest, PresentationDescribesTheFieldToTheOverlay) {
    CoordinatorHarness h;
    auto input = makeInput("First line\nsecond ", "tail");
    input.role = "AXTextField";
    const FocusedInputContext context = h.interactionState.contextBuffer().update(input);
    const ActiveSuggestionSession session(context, "word", std::nullopt, true, 0, 0.1, SuggestionKind::continuation());
    h.coordinator->presentSuggestion(session, context, true);

    const auto* visible = h.overlay.current.visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->text, "word");
    const SuggestionOverlayGeometry& g = visible->geometry;
    EXPECT_TRUE(g.isSingleLineField);
    EXPECT_TRUE(g.isCorrection);
    EXPECT_FALSE(g.isCaretAtEndOfLine);
    EXPECT_TRUE(g.hasTrailingContent);
    EXPECT_EQ(g.lineTextBeforeCaret, std::optional<std::string>("second "));
    EXPECT_EQ(g.bundleIdentifier, std::optional<std::string>("com.example.writer"));
    EXPECT_EQ(g.focusChangeSequence, context.focusChangeSequence);
    EXPECT_EQ(g.focusedInputIdentityKey,
              SuggestionCoordinator::fieldIdentityKey("com.example.writer", 4242, "4242-1"));
    EXPECT_FALSE(g.isCaretLineVerticallyUncalibrated);

    // The same presentation again leaves the overlay alone.
    h.coordinator->presentSuggestion(session, context, true);
    EXPECT_EQ(h.overlay.shown.size(), 1u);
}

TEST(StreamingPresentationTest, TheFieldKeyIgnoresTheEditingSession) {
    auto a = makeInput("Hello ", "", 1);
    auto b = makeInput("Bye ", "", 9);
    EXPECT_EQ(SuggestionCoordinator::fieldIdentityKey(FocusedInputContext(a, 1)),
              SuggestionCoordinator::fieldIdentityKey(FocusedInputContext(b, 2)));
    b.elementIdentifier = "4242-2";
    EXPECT_NE(SuggestionCoordinator::fieldIdentityKey(FocusedInputContext(a, 1)),
              SuggestionCoordinator::fieldIdentityKey(FocusedInputContext(b, 2)));
}

}  // namespace
}  // namespace dravel::testing
