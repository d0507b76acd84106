#include "Dravel/history/TypingHistoryPhraseEngine.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

class BaseEngine final : public SuggestionGenerating {
public:
    int generations = 0, discards = 0, prewarms = 0;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion, platform::CancellationToken) override {
        ++generations;
        if (onPartial) onPartial(SuggestionResult{request.generation, "par", "par", 0.1, std::nullopt, false});
        completion(SuggestionResult{request.generation, "model raw", "model", 0.2, std::nullopt, false});
    }
    void discardCachedState() override { ++discards; }
    void prewarm(const SuggestionRequest&) override { ++prewarms; }
};

class ScriptedHistory final : public SuggestionHistoryProviding {
public:
    std::optional<std::string> continuation;
    std::vector<SuggestionEngineKind> askedWith;
    std::vector<std::string> historyExamples(const FocusedInputContext&, SuggestionEngineKind) override { return {}; }
    std::optional<std::string> phraseContinuation(const SuggestionRequest&, SuggestionEngineKind kind) override {
        askedWith.push_back(kind);
        return kind == SuggestionEngineKind::openAICompatible ? std::nullopt : continuation;
    }
};

struct EngineFixture {
    platform::ManualClock clock;
    BaseEngine base;
    ScriptedHistory history;
    SuggestionEngineKind kind = SuggestionEngineKind::llamaOpenSource;
    TypingHistoryPhraseEngine engine{base, history, [this] { return kind; }, clock};
    int partials = 0;
    std::optional<SuggestionResult> run() {
        SuggestionRequest request;
        request.generation = 42;
        request.requestID = "req-7";
        std::optional<SuggestionResult> result;
        engine.generateSuggestion(
            request, [&](const SuggestionResult&) { ++partials; },
            [&](SuggestionGenerationOutcome outcome) { result = outcome ? std::optional(*outcome) : std::nullopt; },
            platform::CancellationToken());
        return result;
    }
};

TEST(TypingHistoryPhraseEngineTest, ACleanContinuationAnswersAtOnceExactlyAsGiven) {
    for (std::string continuation : {" thanks for the help", "line one\nline two"}) {
        EngineFixture f;
        f.history.continuation = continuation;
        auto result = f.run();
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (SuggestionResult{42, continuation, continuation, 0.0, std::nullopt, true}));
        EXPECT_EQ(f.base.generations, 0);
        EXPECT_EQ(f.partials, 0) << "no partial results from history";
    }
}

TEST(TypingHistoryPhraseEngineTest, EverythingElseGoesToTheBaseUnchanged) {
    struct Case {
        std::string name;
        std::optional<std::string> continuation;
        SuggestionEngineKind kind;
    };
    const std::vector<Case> cases{
        {"no continuation", std::nullopt, SuggestionEngineKind::llamaOpenSource},
        {"endpoint selected", "would continue", SuggestionEngineKind::openAICompatible},
        {"zero-width space inside", "remem\u200Bbered", SuggestionEngineKind::appleIntelligence},
        {"only blanks", "   ", SuggestionEngineKind::llamaOpenSource},
        {"a tab", "a\tb", SuggestionEngineKind::llamaOpenSource},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        f.history.continuation = c.continuation;
        f.kind = c.kind;
        auto result = f.run();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->text, "model") << c.name;
        EXPECT_EQ(f.base.generations, 1) << c.name;
        EXPECT_EQ(f.partials, 1) << c.name;
        EXPECT_EQ(f.history.askedWith, std::vector<SuggestionEngineKind>{c.kind}) << c.name;
    }
}

TEST(TypingHistoryPhraseEngineTest, DiscardAndPrewarmReachTheBaseOncePerCall) {
    EngineFixture f;
    f.history.continuation = "anything";
    f.engine.discardCachedState();
    f.engine.prewarm(SuggestionRequest{});
    f.engine.prewarm(SuggestionRequest{});
    EXPECT_EQ(f.base.discards, 1);
    EXPECT_EQ(f.base.prewarms, 2);
}

}  // namespace
}  // namespace dravel
