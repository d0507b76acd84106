#include "Dravel/engines/DebugForcedSuggestionEngine.h"
#include "Dravel/engines/SuggestionEngineRouter.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using EngineKind = SuggestionEngineKind;

class RecordingMetrics final : public PerformanceMetricsRecording, public SuggestionQualityMetricsRecording {
public:
    std::vector<std::pair<std::string, std::int64_t>> latencies;
    int generated = 0;
    std::vector<std::string> suppressed;
    void record(const std::string& name, std::int64_t ms, platform::WallTime) override { latencies.emplace_back(name, ms); }
    void recordGenerated() override { ++generated; }
    void recordSuppressed(const std::string& reason) override { suppressed.push_back(reason); }
};

class SuggestionEngineRouterTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    testing::FakeEngine apple, llama, endpoint;
    RecordingMetrics metrics;
    EngineKind selected = EngineKind::llamaOpenSource;
    bool fallback = true;
    bool tracking = true;
    testing::CapturedLogger log{"com.dravel.suggestion"};
    SuggestionEngineRouter router{{[this] { return selected; }, [this] { return fallback; }, [this] { return tracking; }},
                                  apple, llama, endpoint, metrics, metrics,
                                  [] { return std::optional<std::string>(); },
                                  [] { return std::optional<std::string>("qwen"); }, clock, log.logger};

    SuggestionGenerationOutcome run(SuggestionRequest request = testing::makeRequest()) {
        std::optional<SuggestionGenerationOutcome> outcome;
        router.generateSuggestion(request, [&](auto o) { outcome = std::move(o); });
        EXPECT_TRUE(outcome.has_value());
        return *outcome;
    }
};

TEST_F(SuggestionEngineRouterTest, ChoosesTheEngineOfTheSetting) {
    struct Row {
        EngineKind kind;
        testing::FakeEngine* engine;
        const char* model;
        const char* routing;
    };
    const Row rows[] = {
        {EngineKind::appleIntelligence, &apple, "Apple Intelligence", "Routing to Apple Intelligence engine"},
        {EngineKind::llamaOpenSource, &llama, "Llama", "Routing to open-source llama engine"},
        {EngineKind::openAICompatible, &endpoint, "qwen", "Routing to OpenAI-compatible endpoint"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        selected = row.kind;
        int before = row.engine->generations;
        auto outcome = run();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(row.engine->generations, before + 1);
        EXPECT_EQ(metrics.latencies.back(), (std::pair<std::string, std::int64_t>{row.model, 13}));
        EXPECT_TRUE(log.handler->contains(row.routing));
        auto record = log.handler->records().back();
        EXPECT_EQ(record.metadata.at(1).second.string(), SuggestionEngineRouter::logLabel(row.kind));
    }
    EXPECT_EQ(apple.generations + llama.generations + endpoint.generations, 3);
    EXPECT_EQ(metrics.generated, 3);
}

TEST_F(SuggestionEngineRouterTest, HistoryIsWithheldFromTheEndpointOnly) {
    auto request = testing::makeRequest();
    request.historyExamples = {"an earlier note"};
    selected = EngineKind::openAICompatible;
    auto outcome = run(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->suppressionReason, "historyWithheldFromEndpoint");
    EXPECT_EQ(outcome->generation, request.generation);
    EXPECT_EQ(endpoint.generations, 0);
    EXPECT_EQ(metrics.generated, 0);
    EXPECT_TRUE(metrics.latencies.empty());
    selected = EngineKind::llamaOpenSource;
    EXPECT_TRUE(run(request).has_value());
    EXPECT_EQ(llama.generations, 1);
}

TEST_F(SuggestionEngineRouterTest, LanguageFallback) {
    selected = EngineKind::appleIntelligence;
    apple.answer = std::unexpected(SuggestionClientError::unsupportedLanguageOrLocale("M"));

    auto local = run();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(llama.generations, 1);
    auto fallbackRecord = log.handler->records().at(1);
    EXPECT_EQ(fallbackRecord.message, "Apple Intelligence unsupported for locale, falling back to open-source: M");

    llama.answer = std::unexpected(SuggestionClientError::generationFailed("N"));
    EXPECT_EQ(run().error(), SuggestionClientError::unavailable("M Open Source fallback also failed: N"));
    llama.answer = std::unexpected(SuggestionClientError::cancelled());
    EXPECT_TRUE(run().error().isCancelled());

    fallback = false;
    int generatedBefore = metrics.generated;
    auto suppressed = run();
    ASSERT_TRUE(suppressed.has_value());
    EXPECT_EQ(suppressed->suppressionReason, "appleLanguageUnsupported");
    EXPECT_EQ(metrics.generated, generatedBefore + 1);
    EXPECT_EQ(metrics.suppressed.back(), "appleLanguageUnsupported");

    fallback = true;
    int llamaBefore = llama.generations;
    apple.answer = std::unexpected(SuggestionClientError::generationFailed("G"));
    EXPECT_EQ(run().error(), SuggestionClientError::generationFailed("G"));
    EXPECT_EQ(llama.generations, llamaBefore);
}

TEST_F(SuggestionEngineRouterTest, LatencyRoundingAndTrackingOff) {
    selected = EngineKind::llamaOpenSource;
    llama.answer = SuggestionResult{7, "r", "t", 0.0124, std::nullopt, false};
    run();
    EXPECT_EQ(metrics.latencies.back().second, 12);
    tracking = false;
    std::size_t entries = metrics.latencies.size();
    llama.answer = SuggestionResult{7, "r", "", 0.5, std::string("emptyGeneration"), false};
    run();
    EXPECT_EQ(metrics.latencies.size(), entries);
    EXPECT_EQ(metrics.suppressed.back(), "emptyGeneration");
}

TEST_F(SuggestionEngineRouterTest, DiscardReachesAllAndPrewarmOnlyTheSelected) {
    std::vector<std::string> journal;
    for (auto* e : {&apple, &llama, &endpoint}) e->journal = &journal;
    apple.name = "apple";
    llama.name = "llama";
    endpoint.name = "endpoint";
    selected = EngineKind::openAICompatible;
    router.discardCachedState();
    EXPECT_EQ(journal, (std::vector<std::string>{"apple", "llama", "endpoint"}));
    selected = EngineKind::appleIntelligence;
    router.prewarm(testing::makeRequest());
    EXPECT_EQ(apple.prewarms, 1);
    EXPECT_EQ(llama.prewarms + endpoint.prewarms, 0);
}

TEST(UnavailableSuggestionEngineTest, FailsWithItsMessage) {
    testing::CapturedLogger log("com.dravel.suggestion");
    UnavailableSuggestionEngine engine("Apple Intelligence requires macOS 26 or later. Use Open Source on this Mac.",
                                       log.logger);
    std::optional<SuggestionGenerationOutcome> outcome;
    bool partial = false;
    engine.generateSuggestion(testing::makeRequest(), [&](const SuggestionResult&) { partial = true; },
                              [&](auto o) { outcome = std::move(o); }, {});
    EXPECT_EQ(outcome->error(), SuggestionClientError::unavailable(engine.message()));
    EXPECT_FALSE(partial);
    EXPECT_TRUE(log.handler->contains("Engine unavailable: " + engine.message()));
}

TEST(DebugForcedSuggestionEngineTest, ForcedTextNeedsTheLaunchArgumentAndAStoredString) {
    platform::InMemoryDefaults defaults;
    testing::FakeEngine wrapped;
    platform::ProcessInfo debugProcess({"dravel", "-dravel-debug"}, {});
    platform::ProcessInfo plainProcess({"dravel"}, {});
    DebugForcedSuggestionEngine engine(wrapped, defaults, debugProcess, testing::CapturedLogger("s").logger);
    DebugForcedSuggestionEngine withoutFlag(wrapped, defaults, plainProcess, testing::CapturedLogger("s").logger);
    auto request = testing::makeRequest();
    auto run = [&](DebugForcedSuggestionEngine& e) {
        std::optional<SuggestionGenerationOutcome> outcome;
        e.generateSuggestion(request, [&](auto o) { outcome = std::move(o); });
        return *outcome;
    };

    EXPECT_FALSE(DebugForcedSuggestionEngine::isActive(defaults, debugProcess));
    run(engine);
    EXPECT_EQ(wrapped.generations, 1);

    defaults.set("dravelDebugForcedSuggestion", "   ");
    EXPECT_TRUE(DebugForcedSuggestionEngine::isActive(defaults, debugProcess));
    EXPECT_FALSE(DebugForcedSuggestionEngine::isActive(defaults, plainProcess));
    auto forced = run(engine);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->rawText, "   ");
    auto filtered = SuggestionTextNormalizer::normalize("   ", request);
    EXPECT_EQ(forced->text, filtered.text);
    EXPECT_EQ(forced->latency, 0.001);
    EXPECT_EQ(wrapped.generations, 1);
    engine.prewarm(request);
    EXPECT_EQ(wrapped.prewarms, 0);

    run(withoutFlag);
    EXPECT_EQ(wrapped.generations, 2);

    defaults.set("dravelDebugForcedSuggestion", 5);
    run(engine);
    EXPECT_EQ(wrapped.generations, 3);
    defaults.remove("dravelDebugForcedSuggestion");
    engine.prewarm(request);
    EXPECT_EQ(wrapped.prewarms, 1);
}

}  // namespace
}  // namespace dravel
