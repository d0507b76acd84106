#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

// Indexes of the engine requests made for a text before the caret.
std::vector<std::size_t> requestsFor(const ScriptedEngine& engine, std::string_view precedingText) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < engine.requests.size(); ++i)
        if (engine.requests[i]->request.context.precedingText == precedingText) found.push_back(i);
    return found;
}

// Requests for any other text than the field shows (every request this
// coordinator makes ahead of the host is one).
std::size_t requestsAhead(const ScriptedEngine& engine, std::string_view shown) {
    std::size_t count = 0;
    for (const auto& pending : engine.requests)
        if (pending->request.context.precedingText != shown) ++count;
    return count;
}

struct PreparedContinuationFixture {
    explicit PreparedContinuationFixture(SuggestionSettingsSnapshot settings = defaultTestSettings())
        : h(std::move(settings)) {
        h.focusOn(source);
        // Hold the main pipeline's own debounce off: these tests drive the
        // continuation work alone.
        h.workController().schedule(std::chrono::minutes(1), [](std::uint64_t) {});
    }

    ActiveSuggestionSession sessionFor(const std::string& fullText, long consumed = 0,
                                       SuggestionKind kind = SuggestionKind::continuation()) {
        const FocusedInputContext base = h.interactionState.contextBuffer().update(source);
        return ActiveSuggestionSession(base, fullText, std::nullopt, true, consumed, 0.05, kind);
    }
    void track(const ActiveSuggestionSession& session) {
        h.interactionState.tracked =
            SuggestionInteractionState::TrackedSession{session, HostPublicationLag::settled()};
    }
    const std::optional<PreparedContinuation>& prepared() { return h.workAhead().preparedContinuation(); }

    FocusedInputSnapshot source = makeInput("Hello wor");
    CoordinatorHarness h;
};

TEST(PreparedContinuationTest, WordCompletionRequestsTheTextAfterTheJoiningSpace) {
    PreparedContinuationFixture f;
    const ActiveSuggestionSession session = f.sessionFor("ld");
    f.h.workAhead().prepareContinuation(session, f.source);
    ASSERT_TRUE(f.prepared().has_value());
    EXPECT_FALSE(f.prepared()->commitment.committed);
    EXPECT_FALSE(f.prepared()->answer.isReady);
    EXPECT_EQ(f.prepared()->plan.joiningSeparator, " ");
    f.h.advance(1ms);
    const auto mine = requestsFor(f.h.engine, "Hello world ");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(f.h.engine.requests[mine[0]]->request.generation, session.baseContext.generation);
}

TEST(PreparedContinuationTest, CorrectionPreparesTheTextAfterTheReplacedWord) {
    PreparedContinuationFixture f;
    f.source = makeInput("I wnet ");
    f.h.focusOn(f.source);
    const ActiveSuggestionSession session = f.sessionFor("went", 0, SuggestionKind::correction("wnet"));
    f.h.workAhead().prepareContinuation(session, f.source);
    ASSERT_TRUE(f.prepared().has_value());
    EXPECT_EQ(f.prepared()->plan.targetSnapshot.precedingText, "I went ");
    EXPECT_EQ(f.prepared()->plan.joiningSeparator, "");
    f.h.advance(1ms);
    EXPECT_EQ(requestsFor(f.h.engine, "I went ").size(), 1u);
}

TEST(PreparedContinuationTest, NoPreparationWhereItDoesNotApply) {
    struct Case {
        const char* name;
        std::function<void(PreparedContinuationFixture&)> setUp;
        std::string fullText;
        long consumed;
        std::optional<SuggestionKind> kind;
    };
    auto endpoint = defaultTestSettings();
    endpoint.selectedEngine = SuggestionEngineKind::openAICompatible;
    const std::vector<Case> cases = {
        {"several words", [](auto&) {}, "ld and more", 0, std::nullopt},
        {"partly typed already", [](auto&) {}, "ld", 1, std::nullopt},
        {"caret after a space", [](auto& f) { f.source = makeInput("Hello "); f.h.focusOn(f.source); }, "world", 0,
         std::nullopt},
        {"switched off", [](auto& f) { f.h.defaults.setBool("dravelSpeculativePrefetchDisabled", true); }, "ld", 0,
         std::nullopt},
        {"correction of another word", [](auto& f) { f.source = makeInput("I wnet "); f.h.focusOn(f.source); },
         "went", 0, SuggestionKind::correction("wemt")},
        {"correction equal to the typo", [](auto& f) { f.source = makeInput("I wnet "); f.h.focusOn(f.source); },
         "wnet", 0, SuggestionKind::correction("wnet")},
        {"secure field",
         [](auto& f) {
             f.source.isSecure = true;
             f.h.focusOn(f.source);
         },
         "ld", 0, std::nullopt},
        {"blocked read of the field",
         [](auto& f) {
             FocusSnapshot blocked = supportedSnapshot(f.source);
             blocked.capability = FocusCapability::blocked("The field refused to be read.");
             f.h.focus.publish(blocked);
         },
         "ld", 0, std::nullopt},
        {"focus moved into a secure field",
         [](auto& f) {
             FocusedInputSnapshot password = makeInput("", "", 2);
             password.isSecure = true;
             f.h.focusOn(password);
         },
         "ld", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedContinuationFixture f;
        c.setUp(f);
        f.h.workAhead().prepareContinuation(f.sessionFor(c.fullText, c.consumed, c.kind.value_or(SuggestionKind::continuation())),
                                             f.source);
        f.h.advance(1ms);
        EXPECT_FALSE(f.prepared().has_value());
        EXPECT_EQ(requestsAhead(f.h.engine, f.source.precedingText), 0u);
    }
    PreparedContinuationFixture f(endpoint);
    f.h.workAhead().prepareContinuation(f.sessionFor("ld"), f.source);
    f.h.advance(1ms);
    EXPECT_FALSE(f.prepared().has_value());
    EXPECT_EQ(requestsAhead(f.h.engine, f.source.precedingText), 0u);
}

TEST(PreparedContinuationTest, AnswerExtendsTheSuggestionOnlyWhileItIsStillOnOffer) {
    struct Case {
        const char* name;
        const char* fieldMeanwhile;  // what the field shows when the answer arrives
        bool answerTaken;
        const char* trackedText;  // the tracked suggestion's text, where one is tracked
    };
    const Case cases[] = {
        {"the user typed a character of the suggestion", "Hello worl", true, "ld and more"},
        {"the field left the suggestion", "Hello worx", false, "ld"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedContinuationFixture f;
        const ActiveSuggestionSession session = f.sessionFor("ld");
        f.track(session);
        f.h.workAhead().prepareContinuation(session, f.source);
        f.h.advance(1ms);
        const auto mine = requestsFor(f.h.engine, "Hello world ");
        ASSERT_EQ(mine.size(), 1u);
        f.h.focusOn(makeInput(c.fieldMeanwhile));
        f.h.engine.complete(mine[0], "and more");
        if (c.answerTaken) { ASSERT_TRUE(f.h.interactionState.tracked.has_value()); }
        if (f.h.interactionState.tracked) {
            EXPECT_EQ(f.h.interactionState.tracked->session.fullText, c.trackedText);
        }
        EXPECT_FALSE(f.prepared().has_value());
        if (c.answerTaken) { EXPECT_EQ(f.h.coordinator->state(), SuggestionPipelinePhase::ready()); }
    }
}

TEST(PreparedContinuationTest, CommittedContinuationTakesOverOnceTheHostPublishes) {
    PreparedContinuationFixture f;
    const ActiveSuggestionSession session = f.sessionFor("ld");
    f.h.workAhead().prepareContinuation(session, f.source);
    f.h.advance(1ms);

    EXPECT_FALSE(f.h.workAhead().commitPreparedContinuation(f.sessionFor("lds")));
    EXPECT_FALSE(f.h.workAhead().presentPreparedContinuationIfPublished()) << "not committed yet";
    ASSERT_TRUE(f.h.workAhead().commitPreparedContinuation(session));
    EXPECT_FALSE(f.h.workAhead().presentPreparedContinuationIfPublished()) << "host has not published";

    f.h.focusOn(makeInput("Hello world"));
    EXPECT_TRUE(f.h.workAhead().presentPreparedContinuationIfPublished());
    ASSERT_TRUE(f.prepared().has_value());
    EXPECT_TRUE(f.prepared()->commitment.targetPublished);

    const std::uint64_t pollGeneration = f.h.workAhead().hostPublishPollGeneration();
    const std::uint64_t workBefore = f.h.workController().latestWorkID();
    const auto mine = requestsFor(f.h.engine, "Hello world ");
    ASSERT_EQ(mine.size(), 1u);
    f.h.engine.complete(mine[0], "and more");
    EXPECT_FALSE(f.prepared().has_value());
    EXPECT_GT(f.h.workAhead().hostPublishPollGeneration(), pollGeneration) << "a running poll stops";
    EXPECT_GT(f.h.workController().latestWorkID(), workBefore) << "delivery is scheduled";
}

TEST(PreparedContinuationTest, RefusedOrFailedAnswersDropThePreparedContinuation) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "engine error" : "answer repeats the text after the caret");
        PreparedContinuationFixture f;
        f.source = makeInput("Hello wor", "and more to come");
        f.h.focusOn(f.source);
        const ActiveSuggestionSession session = f.sessionFor("ld");
        f.h.workAhead().prepareContinuation(session, f.source);
        f.h.advance(1ms);
        ASSERT_TRUE(f.h.workAhead().commitPreparedContinuation(session));
        const auto mine = requestsFor(f.h.engine, "Hello world ");
        ASSERT_EQ(mine.size(), 1u);
        if (fails) {
            f.h.engine.fail(mine[0], SuggestionClientError::generationFailed("The model stopped."));
        } else {
            f.h.engine.complete(mine[0], "and more to come");
        }
        EXPECT_FALSE(f.prepared().has_value());
    }
}

TEST(PreparedContinuationTest, ContinuationPollGivesUpAndDropsThePreparation) {
    PreparedContinuationFixture f;
    const ActiveSuggestionSession session = f.sessionFor("ld");
    f.h.workAhead().prepareContinuation(session, f.source);
    f.h.advance(1ms);
    ASSERT_TRUE(f.h.workAhead().commitPreparedContinuation(session));

    // The host never publishes the accepted word: the poll waits for it
    // until it gives up.
    const HostPublishBaseline baseline = HostPublishBaseline::from(&f.source, true);
    const int refreshesBefore = f.h.focus.refreshCount;
    f.h.workAhead().hostPublishPollTick(baseline, f.h.clock.now(),
                                         f.h.workAhead().hostPublishPollGeneration(), 6ms);
    f.h.advance(380ms);
    EXPECT_TRUE(f.prepared().has_value());
    f.h.advance(20ms);
    EXPECT_FALSE(f.prepared().has_value());
    EXPECT_EQ(f.h.focus.refreshCount - refreshesBefore, 19) << "every 8 ms to 62 ms, then every 30 ms";
    f.h.advance(1s);
    EXPECT_EQ(f.h.focus.refreshCount - refreshesBefore, 19);
}

TEST(PreparedContinuationTest, AnchorPrefetchNearTheEndOfATypedSuggestion) {
    PreparedContinuationFixture f;
    coordinatorLogs().clear();
    const ActiveSuggestionSession session = f.sessionFor("ld and more", 3);  // "and more" remains
    const FocusedInputSnapshot typed = makeInput("Hello world ");
    f.h.workAhead().prefetchContinuation(session, typed);
    const auto mine = requestsFor(f.h.engine, "Hello world and more");
    ASSERT_EQ(mine.size(), 1u);

    f.h.workAhead().prefetchContinuation(session, typed);
    EXPECT_EQ(requestsFor(f.h.engine, "Hello world and more").size(), 1u) << "one prefetch per suggestion";

    f.h.engine.complete(mine[0], " to read");
    bool logged = false;
    for (const auto& record : coordinatorLogs().records()) {
        if (record.message != "Prefetched the continuation of the visible suggestion") continue;
        logged = true;
        for (const auto& [key, value] : record.metadata) {
            if (key == "stage") {
                EXPECT_EQ(value.string(), "continuation-prefetch");
            } else if (key == "after") {
                EXPECT_EQ(value.string(), "and more");
            } else if (key == "cached") {
                EXPECT_EQ(value.string(), " to read");
            }
        }
    }
    EXPECT_TRUE(logged);
}

TEST(PreparedContinuationTest, NoAnchorPrefetchWhereItDoesNotApply) {
    struct Case {
        const char* name;
        std::function<void(PreparedContinuationFixture&)> setUp;
        std::string fullText;
        long consumed;
        FocusedInputSnapshot typed;
        std::optional<SuggestionKind> kind;
    };
    const std::vector<Case> cases = {
        {"more than nine characters remain", [](auto&) {}, "ld and more", 1, makeInput("Hello worl"), std::nullopt},
        {"nothing remains", [](auto&) {}, "ld", 2, makeInput("Hello world"), std::nullopt},
        {"switched off", [](auto& f) { f.h.defaults.setBool("dravelContinuationPrefetchDisabled", true); },
         "ld and more", 3, makeInput("Hello world "), std::nullopt},
        {"correction", [](auto&) {}, "went", 0, makeInput("Hello wor"), SuggestionKind::correction("wor")},
        {"caret would stand inside a word", [](auto&) {}, "ld and mo", 3, makeInput("Hello world ", "re"),
         std::nullopt},
        {"secure field", [](auto&) {}, "ld and more", 3,
         [] {
             auto s = makeInput("Hello world ");
             s.isSecure = true;
             return s;
         }(),
         std::nullopt},
        {"blocked read",
         [](auto& f) {
             FocusSnapshot blocked = supportedSnapshot(f.source);
             blocked.capability = FocusCapability::blocked("The field refused to be read.");
             f.h.focus.publish(blocked);
         },
         "ld and more", 3, makeInput("Hello world "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedContinuationFixture f;
        c.setUp(f);
        f.h.workAhead().prefetchContinuation(
            f.sessionFor(c.fullText, c.consumed, c.kind.value_or(SuggestionKind::continuation())), c.typed);
        EXPECT_EQ(requestsAhead(f.h.engine, f.source.precedingText), 0u);
    }
}

}  // namespace
}  // namespace dravel::testing
