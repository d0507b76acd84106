#include "Dravel/runtime/LlamaRuntimeCore.h"

#include "Dravel/runtime/inference/ScriptedInferenceEngine.h"
#include "RuntimeTestLogs.h"

#include "Platform/runloop/Clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace dravel {
namespace {

using platform::CancellationToken;
using platform::Uuid;
using Step = ScriptedInferenceEngine::Step;
using testing_support::capturedLogs;
using testing_support::metadataOf;

constexpr std::int32_t kScriptedBegin = 9;

// The scripted vocabulary: no piece is a strict prefix of a longer one at the
// prompts' ends, so healing takes back only what a test asks for.
const std::map<std::int32_t, std::string> kPieces = {
    {1, "Hello"}, {2, " w"}, {3, "orld"}, {4, "!"}, {5, " there"}, {6, "."}, {7, " is"},
    {8, "<|eot_id|>"}, {10, "Jello"}, {11, " and"}, {12, "\xC3"}, {13, "\xA9"}};

LlamaGenerationOptions plainOptions(std::int64_t maxTokens = 8) {
    LlamaGenerationOptions options;
    options.maxPredictionTokens = maxTokens;
    options.forceWordContinuation = true;  // no healing prefix unless a test asks for one
    options.stopAtArgmaxEOG = true;
    return options;
}

class LlamaRuntimeCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<ScriptedInferenceEngine>();
        engine = scripted.get();
        engine->setVocabulary(kPieces);
        engine->setBeginToken(kScriptedBegin);
        core = std::make_unique<LlamaRuntimeCore>(clock, std::move(scripted));
        capturedLogs()->clear();
    }

    std::expected<PreparedLlamaRuntime, LlamaRuntimeError> load(const std::string& path = "/models/a.gguf",
                                                                std::int32_t context = 4096) {
        LlamaRuntimeConfiguration configuration;
        configuration.contextWindowTokens = context;
        configuration.batchSize = 512;
        return core->prepare({path, "Model " + path}, configuration);
    }

    std::expected<LlamaGenerationOutput, LlamaRuntimeError> generate(
        const std::string& prompt, const LlamaGenerationOptions& options = plainOptions(),
        CancellationToken task = {}, PartialRawTextHandler partial = {}) {
        const Uuid id = Uuid::random();
        return core->withOperation<LlamaGenerationOutput>(task, [&](LlamaRuntimeCore& c) {
            return c.generate(prompt, options, id, task, partial);
        });
    }

    std::expected<void, LlamaRuntimeError> prefill(const std::string& prompt,
                                                   const LlamaGenerationOptions& options = plainOptions()) {
        CancellationToken task;
        const Uuid id = Uuid::random();
        return core->withOperation<void>(task, [&](LlamaRuntimeCore& c) { return c.prefill(prompt, options, id, task); });
    }

    platform::ManualClock clock;
    ScriptedInferenceEngine* engine = nullptr;
    std::unique_ptr<LlamaRuntimeCore> core;
};

// ---- Lifecycle --------------------------------------------------------------

TEST_F(LlamaRuntimeCoreTest, LifecycleStateTable) {
    // unloaded: operations fail.
    auto unloaded = generate("Hello world");
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error(), LlamaRuntimeError::unavailable("The llama model is not loaded."));

    // loaded; the same file again is returned unchanged and ignores new settings.
    auto first = load("/models/a.gguf", 4096);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->contextWindowTokens, 4096);
    auto again = load("/models/a.gguf", 1024);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(engine->loadCount(), 1);

    // another file: the first one is shut down first.
    engine->queueSteps({{4}, {0, true}});
    ASSERT_TRUE(generate("Hello world"));
    ASSERT_TRUE(load("/models/b.gguf"));
    EXPECT_EQ(engine->unloadCount(), 1);
    EXPECT_FALSE(core->cachedSequence());
    EXPECT_EQ(engine->loadedPath(), "/models/b.gguf");

    // shutdown: unloaded again, and operations are admitted but fail.
    core->shutdown(std::chrono::milliseconds(1500));
    EXPECT_FALSE(core->preparedRuntime());
    EXPECT_FALSE(core->isShuttingDown());
    EXPECT_EQ(metadataOf("Runtime shutdown requested", "timeout_seconds"), "1.5");
    auto after = generate("Hello world");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "The llama model is not loaded.");
}

TEST_F(LlamaRuntimeCoreTest, FailedLoadNamesTheModelAndStaysUnloaded) {
    ASSERT_TRUE(load("/models/a.gguf"));
    engine->setLoadResult(1);
    auto failed = load("/models/b.gguf");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              LlamaRuntimeError::unavailable("Unable to load Model /models/b.gguf with DravelInferenceEngine."));
    EXPECT_FALSE(core->preparedRuntime());
    EXPECT_TRUE(capturedLogs()->contains("Model load failed"));
}

TEST_F(LlamaRuntimeCoreTest, ShutdownRefusesNewWorkAndWaitsForTheRunningOperation) {
    ASSERT_TRUE(load());
    std::mutex gate;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    engine->setStepHook([&](std::int32_t) {
        std::unique_lock lock(gate);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    engine->queueSteps({{11}, {5}, {0, true}});
    std::expected<LlamaGenerationOutput, LlamaRuntimeError> running = std::unexpected(LlamaRuntimeError::cancelled());
    std::thread generation([&] { running = generate("Hello world"); });
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return inside; });
    }
    std::atomic<bool> shutDown = false;
    std::thread stopper([&] {
        core->shutdown(std::chrono::milliseconds(1500));
        shutDown = true;
    });
    while (!core->isShuttingDown()) std::this_thread::yield();
    auto refused = generate("Hello world");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The runtime is shutting down.");
    EXPECT_FALSE(shutDown);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    generation.join();
    stopper.join();
    EXPECT_TRUE(shutDown);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->text, " and there");
    EXPECT_FALSE(core->preparedRuntime());
}

TEST_F(LlamaRuntimeCoreTest, PrepareAndShutdownNeverOverlap) {
    // Many loads and shutdowns from two threads: every load either finds the
    // model it loaded or was followed by a shutdown, never a half state.
    ASSERT_TRUE(load());
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) (void)load(i % 2 ? "/models/a.gguf" : "/models/b.gguf");
    });
    std::thread stopper([&] {
        for (int i = 0; i < 50; ++i) core->shutdown(std::nullopt);
    });
    loader.join();
    stopper.join();
    const auto prepared = core->preparedRuntime();
    if (prepared) {
        EXPECT_EQ(engine->loadedPath(), prepared->resolvedRuntime.modelFileURL.string());
    } else {
        EXPECT_EQ(engine->loadCount(), engine->unloadCount());
    }
}

// ---- Prompts and sequence reuse ---------------------------------------------

TEST_F(LlamaRuntimeCoreTest, IdenticalPromptDecodesExactlyOneToken) {
    ASSERT_TRUE(load());
    engine->queueSteps({{4}, {0, true}, {4}, {0, true}});
    ASSERT_TRUE(generate("Hello world"));  // [9 1 2 3]
    ASSERT_TRUE(generate("Hello world"));
    const auto calls = engine->decodeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].tokens, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(calls[1].start, 3);
    EXPECT_EQ(core->lastReusedPromptTokens(), 3);
    EXPECT_EQ(metadataOf("KV prefix reused", "reused_tokens"), "3");
    EXPECT_EQ(metadataOf("KV prefix reused", "decoded_delta_tokens"), "1");
}

TEST_F(LlamaRuntimeCoreTest, ReuseRuleTable) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        LlamaGenerationOptions secondOptions;
        bool reused;
    };
    LlamaGenerationOptions warmer = plainOptions();
    warmer.temperature = 0.7;
    // With a begin token every prompt has at least two tokens; "a one-token
    // prompt" is tested below without one.
    const std::vector<Case> cases = {
        {"longer prompt", "Hello world", "Hello world!", plainOptions(), true},
        {"first byte differs", "Hello world", "Jello world", plainOptions(), false},
        {"temperature change swaps the sampler", "Hello world", "Hello world", warmer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(load());
        engine->queueSteps({{5}, {0, true}, {5}, {0, true}});
        ASSERT_TRUE(generate(c.first));
        const auto firstID = core->cachedSequence()->id;
        ASSERT_TRUE(generate(c.second, c.secondOptions));
        EXPECT_EQ(core->cachedSequence()->id == firstID, c.reused);
        EXPECT_EQ(core->lastReusedPromptTokens() > 0, c.reused);
    }
    EXPECT_EQ(engine->updatedConfigs().size(), 1u);
    EXPECT_FLOAT_EQ(engine->updatedConfigs().front().temperature, 0.7f);
}

TEST_F(LlamaRuntimeCoreTest, OneTokenPromptNeverReusesAndAFailedTrimRebuilds) {
    engine->setBeginToken(std::nullopt);
    ASSERT_TRUE(load());
    engine->queueSteps({{4}, {0, true}, {4}, {0, true}, {4}, {0, true}, {4}, {0, true}});
    ASSERT_TRUE(generate("Hello"));
    ASSERT_TRUE(generate("Hello"));
    EXPECT_EQ(core->lastReusedPromptTokens(), 0);
    EXPECT_EQ(engine->destroyedSequences().size(), 1u);

    ASSERT_TRUE(generate("Hello world"));
    engine->setTrimFails(true);
    ASSERT_TRUE(generate("Hello world"));
    EXPECT_EQ(core->lastReusedPromptTokens(), 0);
    EXPECT_TRUE(capturedLogs()->contains("Prompt cache restoration missed; rebuilding this request"));
}

TEST_F(LlamaRuntimeCoreTest, EmptyPromptAndFailedDecodes) {
    ASSERT_TRUE(load());
    auto empty = generate("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens."));
    EXPECT_EQ(metadataOf("Tokenization returned no prompt tokens", "prompt_bytes"), "0");

    engine->queueDecodeResults({decode_result::failure});
    auto failed = generate("Hello world");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Prompt decoding failed.");
    EXPECT_FALSE(core->cachedSequence());

    engine->setCreateSequenceFails(true);
    auto noSequence = generate("Hello world");
    ASSERT_FALSE(noSequence);
    EXPECT_EQ(noSequence.error().message, "Unable to create inference sequence.");
}

TEST_F(LlamaRuntimeCoreTest, PrefillKeepsThePromptAndAGenerationReusesIt) {
    ASSERT_TRUE(load());
    engine->queueSteps({{4}, {5}, {0, true}});
    ASSERT_TRUE(prefill("Hello world"));
    EXPECT_EQ(engine->tokenHistory(core->cachedSequence()->id), (std::vector<std::int32_t>{9, 1, 2, 3}));
    auto output = generate("Hello world");
    ASSERT_TRUE(output);
    EXPECT_EQ(core->lastReusedPromptTokens(), 3);
}

TEST_F(LlamaRuntimeCoreTest, SamplingConfigMapsOptions) {
    LlamaGenerationOptions options = plainOptions();
    options.temperature = 0.5;
    options.topK = std::int64_t{1} << 40;
    options.singleLine = true;
    auto config = LlamaRuntimeCore::samplingConfig(options);
    EXPECT_EQ(config.seed, 12648430u);
    EXPECT_EQ(config.topK, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(config.singleLine);
    options.seed = 0;
    EXPECT_EQ(LlamaRuntimeCore::samplingConfig(options).seed, 0u);
}

// ---- Decode loop ------------------------------------------------------------

TEST_F(LlamaRuntimeCoreTest, StopRuleTable) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        LlamaGenerationOptions options;
        std::string text;
        const char* stopReason;
    };
    auto with = [](auto change) {
        LlamaGenerationOptions o = plainOptions();
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"budget zero", {{4}}, with([](auto& o) { o.maxPredictionTokens = 0; }), "", "budget_exhausted"},
        {"budget five", {{11}, {11}, {11}, {11}, {11}, {11}}, with([](auto& o) { o.maxPredictionTokens = 5; }),
         " and and and and and", "budget_exhausted"},
        {"end token", {{11}, {0, true}}, plainOptions(), " and", "eos"},
        {"first token ends a sentence but the minimum is two", {{4}, {5}, {6}, {11}},
         with([](auto& o) { o.sentenceStopMinimumTokens = 2; }), "! there.", "sentence_boundary"},
        {"two words are fewer than three", {{5}, {6}, {11}, {11}, {6}},
         with([](auto& o) {
             o.sentenceStopMinimumTokens = 2;
             o.sentenceStopMinimumWords = 3;
         }),
         " there. and and.", "sentence_boundary"},
        {"scaffolding marker stays in the text", {{11}, {8}, {11}}, plainOptions(), " and<|eot_id|>",
         "scaffolding_marker"},
        {"argmax end stops when asked", {{11}, {5, false, 0, true}}, plainOptions(), " and", "argmax_eog"},
        {"argmax end ignored when off", {{11}, {5, false, 0, true}, {0, true}},
         with([](auto& o) { o.stopAtArgmaxEOG = false; }), " and there", "eos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(load());
        engine->queueSteps(c.steps);
        auto output = generate("Hello world", c.options);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->text, c.text);
        EXPECT_EQ(metadataOf("Decode end", "stop_reason"), c.stopReason);
        EXPECT_FALSE(output->averageLogprob);
    }
}

TEST_F(LlamaRuntimeCoreTest, PartialsGrowAndWaitForWholeCharacters) {
    ASSERT_TRUE(load());
    engine->queueSteps({{11}, {12}, {13}, {0, true}});
    std::vector<std::string> partials;
    auto output = generate("Hello world", plainOptions(), {}, [&](const std::string& t) { partials.push_back(t); });
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text, " and\xC3\xA9");
    EXPECT_THAT(partials, ::testing::ElementsAre(" and", " and\xC3\xA9"));
}

TEST_F(LlamaRuntimeCoreTest, ConfidenceFloorTable) {
    struct Case {
        double floor;
        std::string text;
        std::optional<double> average;
        bool suppressed;
    };
    const double off = -std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {off, " and there", std::nullopt, false},
        {-1.0, "", -1.5, true},
        {-2.0, " and there", -1.5, false},
        {std::nan(""), " and there", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floor);
        SetUp();
        ASSERT_TRUE(load());
        engine->queueSteps({{11, false, -1.0f}, {5, false, -2.0f}, {0, true}});
        LlamaGenerationOptions options = plainOptions();
        options.confidenceFloor = c.floor;
        auto output = generate("Hello world", options);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->text, c.text);
        EXPECT_EQ(output->averageLogprob, c.average);
        EXPECT_EQ(output->suppressedByLowConfidence, c.suppressed);
        EXPECT_EQ(engine->computeLogprob(core->cachedSequence()->id), c.floor != off);
    }
}

TEST_F(LlamaRuntimeCoreTest, HealingPrefixIsReplayedAndNotReported) {
    ASSERT_TRUE(load());
    LlamaGenerationOptions options = plainOptions();
    options.forceWordContinuation = false;
    // "Hello w" ends in the piece " w": healing takes it back and the
    // generation must begin by reproducing it.
    engine->queueSteps({{2}, {3}, {0, true}});
    std::vector<std::string> partials;
    auto output = generate("Hello w", options, {}, [&](const std::string& t) { partials.push_back(t); });
    ASSERT_TRUE(output);
    EXPECT_EQ(engine->completionPrefix(core->cachedSequence()->id), " w");
    EXPECT_EQ(output->text, "orld");
    EXPECT_EQ(metadataOf("Decode end", "replay_tokens"), "1");
    EXPECT_EQ(metadataOf("Decode end", "tokens_generated"), "1");
}

TEST_F(LlamaRuntimeCoreTest, FailedStepMidGenerationIsAFailure) {
    ASSERT_TRUE(load());
    engine->queueSteps({{11}, {5, false, 0, false, true}});
    auto output = generate("Hello world");
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().kind, LlamaRuntimeError::Kind::generationFailed);
    EXPECT_FALSE(core->cachedSequence());
}

TEST_F(LlamaRuntimeCoreTest, CancellationBeforeAndDuringAnOperation) {
    ASSERT_TRUE(load());
    CancellationToken cancelled;
    cancelled.cancel();
    auto before = generate("Hello world", plainOptions(), cancelled);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), LlamaRuntimeError::cancelled());
    EXPECT_TRUE(engine->decodeCalls().empty());

    // cancelOperation with another id does nothing; with the running one it
    // stops the sequence and the text so far comes back.
    const Uuid id = Uuid::random();
    int steps = 0;
    engine->setStepHook([&](std::int32_t) {
        if (++steps == 3) {
            core->cancelOperation(Uuid::random());
            core->cancelOperation(id);
        }
    });
    engine->queueSteps({{11}, {11}, {11}, {11}, {11}});
    CancellationToken task;
    auto output = core->withOperation<LlamaGenerationOutput>(
        task, [&](LlamaRuntimeCore& c) { return c.generate("Hello world", plainOptions(), id, task, {}); });
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text, " and");
    EXPECT_EQ(metadataOf("Decode end", "stop_reason"), "engine_cancelled");
    EXPECT_EQ(core->activeOperationCount(), 0);
}

}  // namespace
}  // namespace dravel
