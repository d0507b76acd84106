#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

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
        h.workController().cancel();
        h.requests().runGenerationRequest(currentWork(h));
        h.drain();
        workID = currentWork(h);
    }
    void partial(const std::string& text) {
        auto r = ScriptedEngine::resultFor(h.engine.last()->request, text);
        h.delivery().applyStreamedPartial(r, workID);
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
    f.h.workController().cancel();
    f.h.delivery().applyStreamedPartial(r, currentWork(f.h));
    EXPECT_TRUE(f.h.overlay.shown.empty());
}

TEST(StreamingPresentationTest, PartialsOfSupersededWorkShowNothing) {
    StreamFixture f;
    f.h.workController().invalidate();
    f.partial("world");
    EXPECT_TRUE(f.h.overlay.shown.empty());
}

}  // namespace
}  // namespace dravel::testing
