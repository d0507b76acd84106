#include "Dravel/runtime/engine/LlamaSuggestionEngine.h"

#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

namespace dravel {
namespace {

using platform::CancellationToken;

std::shared_ptr<platform::CapturingLogHandler> logs() {
    static auto handler = [] {
        auto capture = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::trace);
        platform::LoggingSystem::reset();
        platform::LoggingSystem::bootstrap([capture](const std::string&) { return capture; });
        return capture;
    }();
    return handler;
}

// A runtime whose calls the test answers.
class FakeRuntime final : public LlamaRuntimeGenerating {
public:
    struct Generation {
        std::string prompt;
        LlamaGenerationOptions options;
        PartialRawTextHandler onPartial;
        CancellationToken task;
        RuntimeCompletion<LlamaGenerationOutput> completion;
    };
    struct Prewarm {
        std::string prompt;
        LlamaGenerationOptions options;
        CancellationToken task;
        RuntimeCompletion<void> completion;
    };

    void generate(const std::string& prompt, const LlamaGenerationOptions& options, PartialRawTextHandler onPartial,
                  CancellationToken task, RuntimeCompletion<LlamaGenerationOutput> completion) override {
        generations.push_back({prompt, options, std::move(onPartial), task, std::move(completion)});
    }
    void discardAutocompleteSequence() override { ++discards; }
    void prewarm(const std::string& prompt, const LlamaGenerationOptions& options, CancellationToken task,
                 RuntimeCompletion<void> completion) override {
        prewarms.push_back({prompt, options, task, std::move(completion)});
    }

    std::vector<Generation> generations;
    std::vector<Prewarm> prewarms;
    int discards = 0;
};

SuggestionRequest makeRequest(std::string preceding = "I would like to ", std::string trailing = "") {
    SuggestionRequest request;
    request.context.precedingText = std::move(preceding);
    request.context.trailingText = std::move(trailing);
    request.prompt = request.context.precedingText;
    request.generation = 7;
    request.maxPredictionTokens = 12;
    request.temperature = 0.4;
    request.topK = 30;
    request.topP = 0.9;
    request.minP = 0.05;
    request.repetitionPenalty = 1.1;
    request.randomSeed = 99;
    request.requestID = "req_abcdefgh";
    return request;
}

class LlamaSuggestionEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        logs()->clear();
        loop.drain();
    }

    platform::ManualClock clock;
    platform::RunLoop loop{clock, 0};
    platform::InMemoryDefaults defaults;
    FakeRuntime runtime;
    LlamaSuggestionEngine engine{loop, runtime, defaults};
};

TEST_F(LlamaSuggestionEngineTest, OptionMappingTable) {
    struct Case {
        const char* name;
        SuggestionRequest request;
        bool singleLine;
        bool forceWordContinuation;
        std::int64_t minimumWords;
    };
    auto multiLine = makeRequest();
    multiLine.isMultiLineEnabled = true;
    multiLine.wordRange = SuggestionWordRange{4, 7};
    const std::vector<Case> cases = {
        {"single line, no range", makeRequest(), true, false, 0},
        {"multi-line with a word range", multiLine, false, false, 4},
        {"between two letters", makeRequest("hel", "lo"), true, true, 0},
        {"between a digit and a letter", makeRequest("abc1", "x"), true, true, 0},
        {"nothing after the caret", makeRequest("hel", ""), true, false, 0},
        {"space after the caret", makeRequest("hel", " lo"), true, false, 0},
        {"punctuation before the caret", makeRequest("hel.", "lo"), true, false, 0},
        {"accented letters", makeRequest("caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"), true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = engine.generationOptions(c.request);
        EXPECT_EQ(options.singleLine, c.singleLine);
        EXPECT_EQ(options.forceWordContinuation, c.forceWordContinuation);
        EXPECT_EQ(options.sentenceStopMinimumWords, c.minimumWords);
        EXPECT_EQ(options.sentenceStopMinimumTokens, 2);
        EXPECT_EQ(options.maxPredictionTokens, 12);
        EXPECT_EQ(options.topK, 30);
        EXPECT_EQ(options.seed, std::optional<std::uint32_t>(99));
        EXPECT_TRUE(options.stopAtArgmaxEOG);
        EXPECT_EQ(options.confidenceFloor, -std::numeric_limits<double>::infinity());
    }
    auto noSeed = makeRequest();
    noSeed.randomSeed.reset();
    EXPECT_FALSE(engine.generationOptions(noSeed).seed);
    defaults.setBool(LlamaSuggestionEngine::argmaxStopDisabledKey, true);
    EXPECT_FALSE(engine.generationOptions(noSeed).stopAtArgmaxEOG);
}

TEST_F(LlamaSuggestionEngineTest, ConfidenceFloorOverride) {
    const double none = -std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<platform::DefaultsValue> stored;
        double floor;
    };
    const std::vector<Case> cases = {
        {std::nullopt, none},
        {platform::DefaultsValue(-1.5), -1.5},
        {platform::DefaultsValue(-2), -2.0},
        {platform::DefaultsValue("-0.75"), -0.75},
        // Not a number: absent, never a floor of 0 that would hide everything.
        {platform::DefaultsValue("abc"), none},
        {platform::DefaultsValue("1.5x"), none},
        {platform::DefaultsValue(true), none},
    };
    for (const auto& c : cases) {
        defaults.remove(LlamaSuggestionEngine::confidenceFloorOverrideKey);
        if (c.stored) defaults.set(LlamaSuggestionEngine::confidenceFloorOverrideKey, *c.stored);
        SCOPED_TRACE(c.stored ? c.stored->dump() : "absent");
        EXPECT_EQ(LlamaSuggestionEngine::confidenceFloor(defaults), c.floor);
    }
}

// No model to run is a lasting state: said once, at info, however many
// requests meet it, and again once a generation has worked in between; a
// generation that fails is an error each time.
TEST_F(LlamaSuggestionEngineTest, NoModelIsSaidOnceAtInfo) {
    const auto unavailable = LlamaRuntimeError::unavailable("Runtime directory is missing at /home/a/models.");
    const std::string line = "Llama runtime error, resetting cache: " + unavailable.description();
    auto generateWith = [&](std::expected<LlamaGenerationOutput, LlamaRuntimeError> result) {
        runtime.generations.clear();
        engine.generateSuggestion(makeRequest(), {}, [](SuggestionGenerationOutcome) {}, CancellationToken());
        ASSERT_EQ(runtime.generations.size(), 1u);
        runtime.generations[0].completion(std::move(result));
    };
    auto said = [&] {
        std::vector<platform::LogLevel> levels;
        for (const auto& record : logs()->records())
            if (record.message == line) levels.push_back(record.level);
        return levels;
    };
    for (int request = 0; request < 3; ++request) generateWith(std::unexpected(unavailable));
    EXPECT_EQ(said(), std::vector<platform::LogLevel>{platform::LogLevel::info});
    generateWith(LlamaGenerationOutput{" text", std::nullopt, false});
    generateWith(std::unexpected(unavailable));
    EXPECT_EQ(said().size(), 2u);
    const auto failed = LlamaRuntimeError::generationFailed("Decoding failed during generation.");
    for (int request = 0; request < 2; ++request) generateWith(std::unexpected(failed));
    std::size_t errors = 0;
    for (const auto& record : logs()->records())
        if (record.level == platform::LogLevel::error && record.message.find(failed.description()) != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 2u);
}

TEST_F(LlamaSuggestionEngineTest, FailureTable) {
    struct Case {
        const char* name;
        bool cancelCaller;
        std::expected<LlamaGenerationOutput, LlamaRuntimeError> runtimeResult;
        SuggestionClientError expected;
        int discards;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"caller cancelled", true, LlamaGenerationOutput{" text", std::nullopt, false}, SuggestionClientError::cancelled(),
         0, "Llama generation cancelled"},
        {"runtime cancelled", false, std::unexpected(LlamaRuntimeError::cancelled()),
         SuggestionClientError::cancelled(), 0, "Llama generation cancelled (runtime task)"},
        {"model not loaded", false, std::unexpected(LlamaRuntimeError::unavailable("The llama model is not loaded.")),
         SuggestionClientError::unavailable("The llama model is not loaded."), 1,
         "Llama runtime error, resetting cache: The llama model is not loaded."},
        {"decode failed", false, std::unexpected(LlamaRuntimeError::generationFailed("Decoding failed during generation.")),
         SuggestionClientError::unavailable("Decoding failed during generation."), 1,
         "Llama runtime error, resetting cache: Decoding failed during generation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.generations.clear();
        runtime.discards = 0;
        CancellationToken cancellation;
        std::optional<SuggestionGenerationOutcome> outcome;
        engine.generateSuggestion(makeRequest(), {}, [&](SuggestionGenerationOutcome o) { outcome = o; }, cancellation);
        ASSERT_EQ(runtime.generations.size(), 1u);
        if (c.cancelCaller) cancellation.cancel();
        runtime.generations[0].completion(c.runtimeResult);
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ(outcome->error(), c.expected);
        EXPECT_EQ(runtime.discards, c.discards);
        EXPECT_TRUE(logs()->contains(c.log));
    }
}

TEST_F(LlamaSuggestionEngineTest, ResultsAreFilteredAndTimed) {
    std::optional<SuggestionGenerationOutcome> outcome;
    engine.generateSuggestion(makeRequest(), {}, [&](SuggestionGenerationOutcome o) { outcome = o; },
                              CancellationToken());
    EXPECT_FALSE(runtime.generations[0].onPartial);
    clock.advance(std::chrono::milliseconds(250));
    runtime.generations[0].completion(LlamaGenerationOutput{"go for a walk", -0.4567, false});
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->generation, 7u);
    EXPECT_EQ((*outcome)->rawText, "go for a walk");
    EXPECT_FALSE((*outcome)->text.empty());
    EXPECT_FALSE((*outcome)->suppressionReason);
    EXPECT_DOUBLE_EQ((*outcome)->latency, 0.25);
    EXPECT_TRUE((*outcome)->spacingIsExact);
    bool sawAverage = false;
    for (const auto& record : logs()->records()) {
        if (record.message != "Llama generated") continue;
        for (const auto& [k, v] : record.metadata) {
            if (k == "avg_logprob") sawAverage = v.description() == "-0.457";
            if (k == "latency_ms") {
                EXPECT_EQ(v.description(), "250");
            }
        }
    }
    EXPECT_TRUE(sawAverage);

    // Low confidence: empty raw and filtered text, and the filter is not asked.
    outcome.reset();
    engine.generateSuggestion(makeRequest(), {}, [&](SuggestionGenerationOutcome o) { outcome = o; },
                              CancellationToken());
    runtime.generations[1].completion(LlamaGenerationOutput{"", -3.0, true});
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->text, "");
    EXPECT_EQ((*outcome)->rawText, "");
    EXPECT_EQ((*outcome)->suppressionReason, "lowConfidence");

    // The filter's own reason.
    outcome.reset();
    engine.generateSuggestion(makeRequest(), {}, [&](SuggestionGenerationOutcome o) { outcome = o; },
                              CancellationToken());
    runtime.generations[2].completion(LlamaGenerationOutput{"", std::nullopt, false});
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->suppressionReason, "emptyGeneration");
}

TEST_F(LlamaSuggestionEngineTest, PartialsAreFilteredAndNeverFollowTheFinalResult) {
    std::vector<SuggestionResult> partials;
    std::optional<SuggestionGenerationOutcome> outcome;
    engine.generateSuggestion(
        makeRequest(), [&](const SuggestionResult& r) { partials.push_back(r); },
        [&](SuggestionGenerationOutcome o) { outcome = o; }, CancellationToken());
    auto& call = runtime.generations[0];
    ASSERT_TRUE(call.onPartial);
    call.onPartial("go");
    call.onPartial("   ");  // filters to nothing: no partial
    loop.drain();
    ASSERT_EQ(partials.size(), 1u);
    EXPECT_EQ(partials[0].rawText, "go");
    EXPECT_EQ(partials[0].generation, 7u);
    EXPECT_FALSE(partials[0].suppressionReason);

    // A partial still on its way when the final result arrives is dropped.
    call.onPartial("go for");
    call.completion(LlamaGenerationOutput{"go for a walk", std::nullopt, false});
    loop.drain();
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(partials.size(), 1u);
}

TEST_F(LlamaSuggestionEngineTest, PrewarmSlot) {
    engine.prewarm(makeRequest());
    ASSERT_EQ(runtime.prewarms.size(), 1u);
    EXPECT_EQ(runtime.prewarms[0].options, engine.generationOptions(makeRequest()));
    EXPECT_TRUE(engine.hasInflightPrewarm());

    // A second prewarm cancels the first; the first's end leaves the second.
    engine.prewarm(makeRequest());
    EXPECT_TRUE(runtime.prewarms[0].task.isCancelled());
    runtime.prewarms[0].completion(std::unexpected(LlamaRuntimeError::cancelled()));
    EXPECT_TRUE(engine.hasInflightPrewarm());
    EXPECT_TRUE(logs()->contains("Llama prewarm skipped: Runtime work was cancelled."));

    // A generation cancels the prewarm and the slot is empty when it starts.
    engine.generateSuggestion(makeRequest(), [](SuggestionGenerationOutcome) {});
    EXPECT_TRUE(runtime.prewarms[1].task.isCancelled());
    EXPECT_FALSE(engine.hasInflightPrewarm());
    runtime.prewarms[1].completion({});
    EXPECT_FALSE(engine.hasInflightPrewarm());

    engine.prewarm(makeRequest());
    engine.discardCachedState();
    EXPECT_TRUE(runtime.prewarms[2].task.isCancelled());
    EXPECT_FALSE(engine.hasInflightPrewarm());
    EXPECT_EQ(runtime.discards, 1);
}

TEST_F(LlamaSuggestionEngineTest, PromptRecordGoesOnlyToTheModelIOLabelMarkedAsUserText) {
    std::optional<SuggestionGenerationOutcome> outcome;
    engine.generateSuggestion(makeRequest("my secret note "), {}, [&](SuggestionGenerationOutcome o) { outcome = o; },
                              CancellationToken());
    runtime.generations[0].completion(LlamaGenerationOutput{"goes on", std::nullopt, false});
    int ioRecords = 0;
    for (const auto& record : logs()->records()) {
        bool carriesPrompt = false;
        for (const auto& [k, v] : record.metadata) carriesPrompt |= v.description().find("my secret note") != std::string::npos;
        if (!carriesPrompt) continue;
        EXPECT_EQ(record.label, "com.dravel.llm-io");
        EXPECT_TRUE(record.containsUserText);
        ++ioRecords;
    }
    EXPECT_EQ(ioRecords, 1);
}

// The engine over the real runtime manager and the tiny fixture model.
TEST(LlamaSuggestionEngineModelTest, ProducesFilteredSuggestionsFromTheFixtureModel) {
    logs();
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("dravel-engine-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    fs::copy_file(DRAVEL_TINY_MODEL_PATH, folder / "tiny-llama.gguf");
    {
        platform::ManualClock clock;
        platform::RunLoop loop(clock, 0);
        platform::InMemoryDefaults defaults;
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = folder.string();
        configuration.contextWindowTokens = 512;
        configuration.batchSize = 64;
        platform::ProcessInfo process({"Dravel"}, {{"HOME", folder.string()}});
        LlamaRuntimeManager manager(loop, configuration,
                                    BundledRuntimeLocator(platform::BundleInfo::main(), platform::Folders(process), defaults),
                                    {}, std::make_unique<DravelInferenceEngine>(2));
        LlamaSuggestionEngine engine(loop, manager, defaults);
        auto request = makeRequest("The weather today is ");
        request.randomSeed = 5;
        std::optional<SuggestionGenerationOutcome> outcome;
        engine.generateSuggestion(request, [&](SuggestionGenerationOutcome o) { outcome = o; });
        ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(*outcome) << outcome->error().description();
        EXPECT_EQ((*outcome)->generation, 7u);
        // Whatever random weights produce, the result is either shown text or a
        // reason, never both.
        EXPECT_NE((*outcome)->text.empty(), !(*outcome)->suppressionReason.has_value());
        EXPECT_EQ(manager.state()->kind, RuntimeBootstrapState::Kind::ready);
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace dravel
