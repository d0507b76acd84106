#include "Dravel/runtime/LlamaRuntimeCore.h"

#include "Dravel/runtime/inference/DravelInferenceEngine.h"
#include "RuntimeTestLogs.h"

#include "Platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace dravel {
namespace {

using platform::CancellationToken;
using platform::Uuid;
using testing_support::capturedLogs;
using testing_support::metadataOf;

// The core on the tiny fixture model, for real.
class LlamaRuntimeCoreModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<DravelInferenceEngine>(2);
        engine = owned.get();
        core = std::make_unique<LlamaRuntimeCore>(clock, std::move(owned));
        LlamaRuntimeConfiguration configuration;
        configuration.contextWindowTokens = 512;
        configuration.batchSize = 64;
        ASSERT_TRUE(core->prepare({DRAVEL_TINY_MODEL_PATH, "tiny-llama"}, configuration));
        capturedLogs()->clear();
    }

    static LlamaGenerationOptions options(std::int64_t maxTokens) {
        LlamaGenerationOptions o;
        o.maxPredictionTokens = maxTokens;
        o.temperature = 0.9;
        o.topK = 40;
        o.topP = 0.95;
        o.minP = 0.05;
        o.repetitionPenalty = 1.1;
        o.seed = 42;
        o.sentenceStopMinimumTokens = 100000;  // no sentence stop on random weights
        return o;
    }

    std::expected<LlamaGenerationOutput, LlamaRuntimeError> generate(const std::string& prompt,
                                                                     const LlamaGenerationOptions& o,
                                                                     const Uuid& id = Uuid::random(),
                                                                     CancellationToken task = {},
                                                                     PartialRawTextHandler partial = {}) {
        return core->withOperation<LlamaGenerationOutput>(
            task, [&](LlamaRuntimeCore& c) { return c.generate(prompt, o, id, task, partial); });
    }

    void discard() {
        std::lock_guard lock(core->autocompleteLock());
        core->discardAutocompleteSequence();
    }

    // Forward passes of one generation.
    std::int32_t decodesOf(const std::string& text, const LlamaGenerationOptions& o) {
        const std::int32_t before = engine->decodeCount();
        EXPECT_TRUE(generate(text, o));
        return engine->decodeCount() - before;
    }

    platform::ManualClock clock;
    DravelInferenceEngine* engine = nullptr;
    std::unique_ptr<LlamaRuntimeCore> core;
    const std::string prompt = "The quick brown fox jumps over the lazy dog and";
};

TEST_F(LlamaRuntimeCoreModelTest, FixedSeedGivesTheSameOutputAndTheBudgetHolds) {
    auto first = generate(prompt, options(6));
    ASSERT_TRUE(first);
    discard();
    auto second = generate(prompt, options(6));
    ASSERT_TRUE(second);
    EXPECT_EQ(first->text, second->text);
    EXPECT_EQ(metadataOf("Decode end", "stop_reason"), "budget_exhausted");
    EXPECT_LE(std::stoi(metadataOf("Decode end", "tokens_generated")), 6);
}

TEST_F(LlamaRuntimeCoreModelTest, IdenticalPromptDecodesNothingAndAChangedFirstByteRebuilds) {
    auto o = options(1);
    o.forceWordContinuation = true;  // no healing: the prompt's end is the row sampled from
    ASSERT_TRUE(generate(prompt, o));
    const auto tokens = static_cast<std::int32_t>(core->cachedSequence()->promptTokens.size());
    capturedLogs()->clear();
    EXPECT_EQ(decodesOf(prompt, o), 0) << "the kept logits of the prompt's end need no forward pass";
    EXPECT_EQ(core->lastReusedPromptTokens(), tokens);
    EXPECT_EQ(metadataOf("KV prefix reused", "decoded_delta_tokens"), "0");

    ASSERT_TRUE(generate(prompt + " the", options(3)));
    EXPECT_GT(core->lastReusedPromptTokens(), 0);
    ASSERT_TRUE(generate("the" + prompt.substr(3), options(3)));
    EXPECT_EQ(core->lastReusedPromptTokens(), 0);
}

// A keystroke taken back and typed again: the tokens of the first typing
// were only set aside, and their logits kept.
TEST_F(LlamaRuntimeCoreModelTest, AKeystrokeTakenBackAndTypedAgainDecodesNothing) {
    auto o = options(1);
    o.forceWordContinuation = true;
    ASSERT_TRUE(generate(prompt, o));
    auto typed = generate(prompt + " t", o);
    ASSERT_TRUE(typed);
    EXPECT_EQ(decodesOf(prompt, o), 0);
    const std::int32_t before = engine->decodeCount();
    auto again = generate(prompt + " t", o);
    ASSERT_TRUE(again);
    EXPECT_EQ(engine->decodeCount() - before, 0);
    EXPECT_EQ(again->text, typed->text);
}

// The last word is six byte tokens, each the only piece that fits what is
// left of the healing prefix, so healing reproduces every one of them.
TEST_F(LlamaRuntimeCoreModelTest, AHealedTailOfSeveralTokensIsCheckedInOneBatchAndAnUnchangedPromptDecodesNothing) {
    const std::string healed = "The quick brown fox jumps over the lazy dog.\n\xE9\xBE\x98\xE9\xBE\x98";
    auto o = options(1);
    o.temperature = 0;
    EXPECT_EQ(decodesOf(healed, o), 1) << "the prompt and its six healing tokens in one forward pass";
    EXPECT_EQ(metadataOf("Decode end", "replay_tokens"), "6");
    EXPECT_EQ(decodesOf(healed, o), 0) << "every row needed is kept";
    EXPECT_EQ(metadataOf("Decode end", "replay_tokens"), "6");
}

// A longer healed tail is set aside by a prompt whose tail begins with other
// bytes; none of it may come back as that prompt's.
TEST_F(LlamaRuntimeCoreModelTest, TokensSetAsideComeBackOnlyWhereTheyAreThePrompts) {
    const std::string line = "The quick brown fox jumps over the lazy dog.\n";
    auto o = options(1);
    o.temperature = 0;
    ASSERT_TRUE(generate(line + "\xE9\xBE\x98\xE9\xBE\x98", o));
    const std::string other = line + "\xE3\x90\x80";
    ASSERT_TRUE(generate(other, o));
    const auto expected = engine->tokenize(other.data(), static_cast<std::int32_t>(other.size()));
    const auto inMemory = engine->sequenceTokens(core->cachedSequence()->id);
    ASSERT_GE(inMemory.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), inMemory.begin()));
}

// Whatever the cache holds (nothing, the same prompt, a shorter or longer
// one, a generation stopped after its first text), a prompt generates the
// same text as from a cold start.
TEST_F(LlamaRuntimeCoreModelTest, OutputsAreTheSameWithTheCacheColdOrWarm) {
    const std::vector<std::string> prompts = {prompt, prompt + " t", prompt + " th",        prompt + " th",
                                              prompt, prompt + ".",  prompt + " xylophone", prompt + " x"};
    struct Variant {
        const char* name;
        bool healing;
        double temperature;
    };
    for (const Variant variant : {Variant{"greedy, healing", true, 0.0}, Variant{"greedy, no healing", false, 0.0},
                                  Variant{"sampled, healing", true, 0.9}}) {
        SCOPED_TRACE(variant.name);
        auto o = options(4);
        o.temperature = variant.temperature;
        o.forceWordContinuation = !variant.healing;
        std::vector<std::string> cold;
        for (const auto& p : prompts) {
            discard();
            auto output = generate(p, o);
            ASSERT_TRUE(output);
            cold.push_back(output->text);
        }
        for (const bool stopAtFirstText : {false, true}) {
            discard();
            for (std::size_t i = 0; i < prompts.size(); ++i) {
                SCOPED_TRACE(prompts[i] + (stopAtFirstText ? ", after a generation stopped early" : ""));
                auto warm = generate(prompts[i], o);
                ASSERT_TRUE(warm);
                EXPECT_EQ(warm->text, cold[i]);
                if (stopAtFirstText) {
                    // Leaves the cache as a keystroke does that comes while the
                    // first text shows: stopped right after it.
                    CancellationToken task;
                    (void)generate(prompts[i], o, Uuid::random(), task, [&](const std::string&) { task.cancel(); });
                }
            }
        }
    }
}

// The fixture repeats the prompt's last token; after stray UTF-8 bytes that
// would be more stray bytes, which no later piece can make readable.
TEST_F(LlamaRuntimeCoreModelTest, StrayUTF8BytesNeitherHideTheTextNorRunToTheBudget) {
    const std::string stray = "the fox \x80\x80\x80";
    auto o = options(12);
    o.temperature = 0;

    // Word continuation without healing: the first piece is readable text.
    o.forceWordContinuation = true;
    std::vector<std::string> partials;
    auto unchanged = generate(stray, o, Uuid::random(), {}, [&](const std::string& t) { partials.push_back(t); });
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(partials.empty());
    EXPECT_FALSE(unchanged->text.empty());

    // Healing replays the stray byte, and what follows can never be valid.
    discard();
    capturedLogs()->clear();
    o.forceWordContinuation = false;
    auto healed = generate(stray, o);
    ASSERT_TRUE(healed);
    EXPECT_EQ(healed->text, "");
    EXPECT_EQ(metadataOf("Decode end", "stop_reason"), "malformed_utf8");
    EXPECT_LE(std::stoi(metadataOf("Decode end", "tokens_generated")), 1);
}

TEST_F(LlamaRuntimeCoreModelTest, CancellingTheOperationStopsItsDecode) {
    const Uuid id = Uuid::random();
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::expected<LlamaGenerationOutput, LlamaRuntimeError> output = std::unexpected(LlamaRuntimeError::cancelled());
    std::thread worker([&] {
        output = generate(prompt, options(400), id, {}, [&](const std::string&) {
            std::lock_guard lock(mutex);
            started = true;
            changed.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    core->cancelOperation(id);
    worker.join();
    ASSERT_TRUE(output);
    EXPECT_EQ(metadataOf("Decode end", "stop_reason"), "engine_cancelled");
    EXPECT_LT(std::stoi(metadataOf("Decode end", "tokens_generated")), 400);
}

TEST_F(LlamaRuntimeCoreModelTest, BoundedShutdownStopsARunningGeneration) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::thread worker([&] {
        (void)generate(prompt, options(400), Uuid::random(), {}, [&](const std::string&) {
            std::lock_guard lock(mutex);
            started = true;
            changed.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    std::atomic<bool> done = false;
    std::thread stopper([&] {
        core->shutdown(std::chrono::milliseconds(1500));
        done = true;
    });
    while (!core->isShuttingDown() && !done) std::this_thread::yield();
    clock.advance(std::chrono::seconds(2));  // the time-out passes
    stopper.join();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(core->preparedRuntime());
    EXPECT_NE(metadataOf("Decode end", "stop_reason"), "budget_exhausted");
}

}  // namespace
}  // namespace dravel
