// The endpoint client and engine against the real llama-server.

#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleSuggestionEngine.h"
#include "Dravel/engines/SuggestionEngineRouter.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"
#include "tests/Dravel/engines/EngineTestSupport.h"
#include "tests/support/llama-server/LlamaServerPeer.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

class LlamaServerEndpointTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer = new testing::LlamaServerPeer(testing::LlamaServerOptions{
            .modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny", .parallelSlots = 2});
    }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer->ready()) << "llama-server did not come up:\n" << peer->output(); }

    OpenAICompatibleEndpointConfiguration configuration(OpenAICompatibleAPIMode mode) {
        return *OpenAICompatibleEndpointConfiguration::make(peer->baseURL(), "tiny", mode);
    }

    OpenAICompatibleSuggestionEngine makeEngine(OpenAICompatibleAPIMode mode) {
        return OpenAICompatibleSuggestionEngine(
            client,
            [this, mode]() -> std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure> {
                return configuration(mode);
            },
            []() -> std::expected<std::optional<std::string>, OpenAICompatibleAPIFailure> { return std::nullopt; },
            net.clock);
    }

    static testing::LlamaServerPeer* peer;
    testing::NetworkFixture net;
    OpenAICompatibleAPIClient client{net.http, net.runLoop};
};

testing::LlamaServerPeer* LlamaServerEndpointTest::peer = nullptr;

TEST_F(LlamaServerEndpointTest, ListsTheServedModel) {
    OpenAICompatibleConnectionModel model(client);
    bool finished = false;
    model.refresh(configuration(OpenAICompatibleAPIMode::completions), std::nullopt, {}, [&] { finished = true; });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished; }));
    const auto& phase = model.phase().get();
    ASSERT_EQ(phase.kind, OpenAICompatibleConnectionModel::Phase::Kind::ready) << phase.message;
    ASSERT_FALSE(phase.models.empty());
    EXPECT_EQ(phase.models.front().id, "tiny");
}

TEST_F(LlamaServerEndpointTest, StreamsBothModesAsGrowingPartials) {
    for (auto mode : {OpenAICompatibleAPIMode::completions, OpenAICompatibleAPIMode::chatCompletions}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        std::vector<std::string> partials;
        std::optional<std::expected<std::string, OpenAICompatibleAPIFailure>> result;
        client.streamCompletion(configuration(mode), std::nullopt, "The weather today is", 6, 0.0, 1.0,
                                [&](const std::string& text) { partials.push_back(text); }, {},
                                [&](auto r) { result = std::move(r); });
        ASSERT_TRUE(net.runLoop.runUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(result->has_value()) << result->error().description();
        ASSERT_GE(partials.size(), 2u);
        for (std::size_t i = 1; i < partials.size(); ++i) EXPECT_TRUE(partials[i].starts_with(partials[i - 1]));
        EXPECT_EQ(partials.back(), **result);
    }
}

TEST_F(LlamaServerEndpointTest, EngineAnswersFilteredWithPartialsOfItsGeneration) {
    auto engine = makeEngine(OpenAICompatibleAPIMode::completions);
    auto request = testing::makeRequest("I will meet you at the station", 42);
    std::vector<SuggestionResult> partials;
    std::optional<SuggestionGenerationOutcome> outcome;
    engine.generateSuggestion(request, [&](const SuggestionResult& r) { partials.push_back(r); },
                              [&](auto o) { outcome = std::move(o); }, {});
    ASSERT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description();
    const auto& result = **outcome;
    EXPECT_EQ(result.generation, 42u);
    EXPECT_FALSE(result.rawText.empty());
    auto filtered = SuggestionTextNormalizer::normalize(result.rawText, request);
    EXPECT_EQ(result.text, filtered.text);
    EXPECT_EQ(result.suppressionReason.has_value(), filtered.suppressionReason.has_value());
    for (const auto& partial : partials) {
        EXPECT_EQ(partial.generation, 42u);
        EXPECT_FALSE(partial.text.empty());
        EXPECT_FALSE(partial.suppressionReason.has_value());
        EXPECT_TRUE(result.rawText.starts_with(partial.rawText));
        EXPECT_EQ(partial.text, SuggestionTextNormalizer::normalize(partial.rawText, request).text);
    }
}

TEST_F(LlamaServerEndpointTest, CancellingMidStreamEndsAsCancelled) {
    auto engine = makeEngine(OpenAICompatibleAPIMode::completions);
    auto request = testing::makeRequest("Once upon a time", 3);
    request.maxPredictionTokens = 400;
    platform::CancellationToken token;
    std::optional<SuggestionGenerationOutcome> outcome;
    int partialsAfterCancel = 0;
    bool cancelled = false;
    engine.generateSuggestion(
        request,
        [&](const SuggestionResult&) {
            if (cancelled) ++partialsAfterCancel;
            cancelled = true;
            token.cancel();
        },
        [&](auto o) { outcome = std::move(o); }, token);
    ASSERT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    if (!cancelled) GTEST_SKIP() << "the fixture model gave no displayable partial to cancel on";
    ASSERT_FALSE(outcome->has_value());
    EXPECT_TRUE(outcome->error().isCancelled());
    EXPECT_EQ(partialsAfterCancel, 0);
}

class NullMetrics final : public PerformanceMetricsRecording, public SuggestionQualityMetricsRecording {
public:
    std::vector<std::string> models;
    int generated = 0;
    void record(const std::string& name, std::int64_t, platform::WallTime) override { models.push_back(name); }
    void recordGenerated() override { ++generated; }
    void recordSuppressed(const std::string&) override {}
};

TEST_F(LlamaServerEndpointTest, RouterSendsToTheEndpointOnlyWhenSelected) {
    auto endpoint = makeEngine(OpenAICompatibleAPIMode::chatCompletions);
    testing::FakeEngine apple;
    testing::FakeEngine llama;
    NullMetrics metrics;
    SuggestionEngineKind selected = SuggestionEngineKind::openAICompatible;
    SuggestionEngineRouter router({[&] { return selected; }, [] { return true; }, [] { return true; }}, apple, llama,
                                  endpoint, metrics, metrics, [] { return std::optional<std::string>("tiny.gguf"); },
                                  [] { return std::optional<std::string>("tiny"); }, net.clock);
    std::optional<SuggestionGenerationOutcome> outcome;
    router.generateSuggestion(testing::makeRequest("Thanks for the", 9), [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(outcome->has_value()) << outcome->error().description();
    EXPECT_EQ((*outcome)->generation, 9u);
    EXPECT_EQ(metrics.models, std::vector<std::string>{"tiny"});
    EXPECT_EQ(apple.generations + llama.generations, 0);

    selected = SuggestionEngineKind::llamaOpenSource;
    outcome.reset();
    router.generateSuggestion(testing::makeRequest("Thanks for the", 10), [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(llama.generations, 1);
    EXPECT_EQ(metrics.models.back(), "tiny.gguf");
}

}  // namespace
}  // namespace dravel
