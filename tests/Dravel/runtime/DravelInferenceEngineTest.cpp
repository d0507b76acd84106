#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace dravel {
namespace {

constexpr const char* kTinyModel = DRAVEL_TINY_MODEL_PATH;
constexpr const char* kRecurrentModel = DRAVEL_TINY_RECURRENT_MODEL_PATH;
constexpr std::int32_t kContext = 512;
constexpr std::int32_t kBatch = 64;
// Few threads keep the tiny model quick on a busy machine.
constexpr std::int32_t kThreads = 2;

// The llama-spm vocabulary of the tiny model.
constexpr std::int32_t kUnknown = 0;
constexpr std::int32_t kBegin = 1;
constexpr std::int32_t kEnd = 2;
constexpr std::int32_t kLineFeedByte = 13;  // <0x0A>

SamplingConfig greedy(bool singleLine = false) {
    SamplingConfig config;
    config.singleLine = singleLine;
    return config;
}

SamplingConfig sampled(std::uint32_t seed, float temperature = 0.9f) {
    SamplingConfig config;
    config.temperature = temperature;
    config.topK = 40;
    config.topP = 0.95f;
    config.minP = 0.05f;
    config.repetitionPenalty = 1.1f;
    config.seed = seed;
    return config;
}

class DravelInferenceEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.loadModel(kTinyModel, 0, kContext, kBatch), 0); }

    std::vector<std::int32_t> tokens(const std::string& text) const {
        return engine.tokenize(text.data(), static_cast<std::int32_t>(text.size()));
    }

    // Decodes the prompt into a new sequence and hands out up to `count` tokens.
    std::vector<std::int32_t> generate(const std::vector<std::int32_t>& prompt, SamplingConfig config, int count,
                                       std::int32_t* sequenceOut = nullptr) {
        const std::int32_t id = engine.createSequence(config);
        EXPECT_GT(id, 0);
        EXPECT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
                  decode_result::success);
        std::vector<std::int32_t> out;
        for (int i = 0; i < count; ++i) {
            const SampleStep step = engine.sampleNext(id);
            if (step.endOfGeneration || step.cancelled) break;
            out.push_back(step.token);
        }
        if (sequenceOut != nullptr) {
            *sequenceOut = id;
        } else {
            engine.destroySequence(id);
        }
        return out;
    }

    DravelInferenceEngine engine{kThreads};
};

TEST_F(DravelInferenceEngineTest, LoadReportsItsSettingsAndTheSamePathIsNotReloaded) {
    EXPECT_EQ(engine.getContextWindowTokens(), kContext);
    EXPECT_EQ(engine.getBatchSize(), kBatch);
    EXPECT_EQ(engine.getThreadCount(), kThreads);
    EXPECT_GE(DravelInferenceEngine().getThreadCount(), 0);
    EXPECT_EQ(engine.getGPULayerCount(), 0);
    EXPECT_EQ(engine.getCacheDiagnostics(1).usesPartialStateCheckpoints, false);

    EXPECT_EQ(engine.loadModel(kTinyModel, 7, 1024, 128), 0);
    EXPECT_EQ(engine.getContextWindowTokens(), kContext);
    EXPECT_EQ(engine.getBatchSize(), kBatch);
}

TEST_F(DravelInferenceEngineTest, FailedLoadLeavesNoModel) {
    EXPECT_EQ(engine.loadModel("/nonexistent/model.gguf", 0, kContext, kBatch), 1);
    EXPECT_FALSE(engine.isModelLoaded());
    EXPECT_EQ(engine.createSequence(greedy()), -1);
    EXPECT_EQ(engine.tokenize("hi", 2), std::vector<std::int32_t>());
    EXPECT_EQ(engine.loadModel(nullptr, 0, kContext, kBatch), 1);
    // A batch of no tokens could never get through a prompt.
    EXPECT_EQ(engine.loadModel(kTinyModel, 0, kContext, 0), 1);
}

TEST_F(DravelInferenceEngineTest, TokenizesWithTheBeginTokenAndPiecesCarryTheirLeadingSpace) {
    const auto ids = tokens("Hello world");
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), kBegin);
    std::string joined;
    for (std::size_t i = 1; i < ids.size(); ++i) joined += engine.tokenPiece(ids[i]);
    EXPECT_EQ(joined, " Hello world");
    EXPECT_EQ(engine.tokenPiece(kBegin), "");  // control
    EXPECT_EQ(engine.tokenPiece(kEnd), "");    // end of generation
    EXPECT_EQ(engine.tokenPiece(-1), "");
    EXPECT_EQ(engine.tokenPiece(engine.vocabularySize()), "");
    EXPECT_TRUE(engine.tokenize("", 0).empty());
    // Chat-template text is ordinary text, not a special token.
    EXPECT_GT(tokens("<s>").size(), 2u);
}

TEST_F(DravelInferenceEngineTest, VocabularyTables) {
    EXPECT_TRUE(engine.isBanned(kUnknown));
    EXPECT_TRUE(engine.isBanned(kBegin));
    EXPECT_FALSE(engine.isBanned(kEnd));
    EXPECT_FALSE(engine.isNewlineBanned(kEnd));
    EXPECT_TRUE(engine.isNewlineBanned(kLineFeedByte));
    const auto hello = tokens(" Hello");
    EXPECT_TRUE(engine.isWhitespaceLeading(hello.back()));
    EXPECT_FALSE(engine.isBanned(hello.back()));
}

TEST(DravelInferenceEnginePieceTest, TemplateAndFillInMiddlePieces) {
    struct Case {
        std::string piece;
        bool expected;
    };
    const std::vector<Case> cases = {{"", false},           {"<|im_start|>", true}, {"<|im_start|>x", false},
                                     {"[/INST]", true},     {"<|fim_prefix|>", true}, {"<fim_middle>", true},
                                     {"<|file_sep|>", true}, {"<|repo_name|>", true}, {"<|fim", false},
                                     {"hello", false},      {"<end_of_turn>", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(DravelInferenceEngine::isTemplateOrFillInMiddlePiece(c.piece), c.expected) << c.piece;
    }
}

TEST_F(DravelInferenceEngineTest, FixedSeedSamplesTheSameTokensTwice) {
    const auto prompt = tokens("The quick brown fox jumps over the lazy dog");
    const auto first = generate(prompt, sampled(42), 24);
    const auto second = generate(prompt, sampled(42), 24);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // Greedy decoding after a prefix reuse gives what a fresh decode gives.
    const auto fresh = generate(prompt, greedy(), 8);
    std::int32_t id = 0;
    generate(prompt, greedy(), 4, &id);
    ASSERT_TRUE(engine.trimKV(id, static_cast<std::int32_t>(prompt.size()) - 1));
    ASSERT_EQ(engine.decodePrompt(id, &prompt.back(), 1, static_cast<std::int32_t>(prompt.size()) - 1),
              decode_result::success);
    std::vector<std::int32_t> reused;
    for (int i = 0; i < 8; ++i) {
        const auto step = engine.sampleNext(id);
        if (step.endOfGeneration) break;
        reused.push_back(step.token);
    }
    EXPECT_EQ(reused, fresh);
}

TEST_F(DravelInferenceEngineTest, DecodeBookkeeping) {
    const auto prompt = tokens("one two three four five");
    const auto n = static_cast<std::int32_t>(prompt.size());
    const std::int32_t id = engine.createSequence(greedy());
    ASSERT_GT(id, 0);
    EXPECT_EQ(engine.createSequence(greedy()), -1);  // one sequence at a time

    // Nothing to decode: success, no pending token.
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), 0, 0), decode_result::success);
    EXPECT_TRUE(engine.sampleNext(id).endOfGeneration);

    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), n, 0), decode_result::success);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, n);
    // A start that is not the end of memory decodes nothing.
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), 1, n - 1), decode_result::failure);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, n);
    EXPECT_EQ(engine.decodePrompt(id + 1, prompt.data(), 1, n), decode_result::failure);
    const auto unknown = engine.sampleNext(id + 1);
    EXPECT_TRUE(unknown.endOfGeneration && unknown.failed);

    // The pending token is handed out without a decode; the next step decodes it.
    const auto first = engine.sampleNext(id);
    ASSERT_FALSE(first.endOfGeneration);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, n);
    ASSERT_FALSE(engine.sampleNext(id).endOfGeneration);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, n + 1);

    // Trimming to the current length keeps memory and drops the pending token.
    EXPECT_TRUE(engine.trimKV(id, n + 1));
    const auto idle = engine.sampleNext(id);
    EXPECT_TRUE(idle.endOfGeneration);
    EXPECT_FALSE(idle.failed);
    EXPECT_FALSE(engine.trimKV(id, n + 2));
    EXPECT_FALSE(engine.trimKV(id, -1));
    EXPECT_TRUE(engine.trimKV(id, 0));
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, 0);
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), n, 0), decode_result::success);

    engine.destroySequence(id);
    EXPECT_EQ(engine.getCacheDiagnostics(id), CacheDiagnostics{});
    const std::int32_t next = engine.createSequence(greedy());
    EXPECT_GT(next, id);
    // Ids keep growing across an unload and a reload.
    engine.unloadModel();
    ASSERT_EQ(engine.loadModel(kTinyModel, 0, kContext, kBatch), 0);
    EXPECT_GT(engine.createSequence(greedy()), next);
}

TEST_F(DravelInferenceEngineTest, LongPromptIsDecodedInBatchSizedChunks) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += " word" + std::to_string(i);
    const auto prompt = tokens(text);
    ASSERT_GT(prompt.size(), 3u * kBatch);
    const std::int32_t id = engine.createSequence(greedy());
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
              decode_result::success);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, static_cast<std::int32_t>(prompt.size()));
    EXPECT_FALSE(engine.sampleNext(id).endOfGeneration);
}

// With tied random embeddings the tiny model's most likely next token is the
// prompt's last token, so a prompt ending in a token shows whether the
// sampler may pick it.
TEST_F(DravelInferenceEngineTest, BannedAndLineBreakTokensAreNeverSampled) {
    std::vector<std::int32_t> endsInLineFeed = tokens("first line");
    endsInLineFeed.push_back(kLineFeedByte);
    endsInLineFeed.push_back(kLineFeedByte);
    const auto free = generate(endsInLineFeed, greedy(false), 1);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free.front(), kLineFeedByte) << "the fixture no longer repeats its last token";
    const auto singleLine = generate(endsInLineFeed, greedy(true), 32);
    for (auto token : singleLine) EXPECT_FALSE(engine.isNewlineBanned(token)) << token;

    std::vector<std::int32_t> endsInBegin = {kBegin, kBegin, kBegin};
    for (auto token : generate(endsInBegin, greedy(), 16)) EXPECT_NE(token, kBegin);
    std::vector<std::int32_t> endsInUnknown = {kBegin, kUnknown, kUnknown};
    for (auto token : generate(endsInUnknown, sampled(7, 1.5f), 64)) {
        EXPECT_FALSE(engine.isBanned(token)) << token;
    }
}

TEST_F(DravelInferenceEngineTest, ForcedWordContinuationMasksOnlyTheFirstToken) {
    const auto prompt = tokens("the the the");
    const auto free = generate(prompt, greedy(), 1);
    ASSERT_EQ(free.size(), 1u);
    ASSERT_TRUE(engine.isWhitespaceLeading(free.front())) << "the fixture no longer repeats its last token";

    const std::int32_t id = engine.createSequence(greedy());
    engine.setForceWordContinuation(id, true);
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
              decode_result::success);
    const auto first = engine.sampleNext(id);
    ASSERT_FALSE(first.endOfGeneration);
    ASSERT_GT(first.pieceLength, 0);
    EXPECT_FALSE(first.piece[0] == ' ' || first.piece[0] == '\t' || first.piece[0] == '\n' || first.piece[0] == '\r');
    EXPECT_FALSE(engine.isWhitespaceLeading(first.token));
}

TEST_F(DravelInferenceEngineTest, ForcedWordContinuationNeverStartsWithAStrayByte) {
    constexpr std::int32_t kContinuationByte = 3 + 0x80;  // <0x80>
    auto prompt = tokens("the");
    prompt.insert(prompt.end(), 3, kContinuationByte);
    const auto free = generate(prompt, greedy(), 1);
    ASSERT_EQ(free.size(), 1u);
    ASSERT_EQ(free.front(), kContinuationByte) << "the fixture no longer repeats its last token";

    const std::int32_t id = engine.createSequence(greedy());
    engine.setForceWordContinuation(id, true);
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
              decode_result::success);
    const auto first = engine.sampleNext(id);
    ASSERT_FALSE(first.endOfGeneration);
    ASSERT_GT(first.pieceLength, 0);
    const auto lead = static_cast<unsigned char>(first.piece[0]);
    EXPECT_FALSE((lead >= 0x80 && lead <= 0xC1) || lead >= 0xF5) << first.token;
    EXPECT_FALSE(engine.isWhitespaceLeading(first.token));
}

TEST_F(DravelInferenceEngineTest, LogprobsAreComputedOnlyWhenAsked) {
    const auto prompt = tokens("Once upon a time");
    const std::int32_t id = engine.createSequence(sampled(3));
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
              decode_result::success);
    for (int i = 0; i < 4; ++i) {
        const auto step = engine.sampleNext(id);
        ASSERT_FALSE(step.endOfGeneration);
        EXPECT_LT(step.logprob, 0.0f);
    }
    engine.setComputeLogprob(id, false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.sampleNext(id).logprob, 0.0f);
}

TEST_F(DravelInferenceEngineTest, CancellationFromAnotherThreadStopsSamplingUntilTrimmed) {
    const auto prompt = tokens("Cancel me while I am talking");
    const auto n = static_cast<std::int32_t>(prompt.size());
    const std::int32_t id = engine.createSequence(sampled(11));
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), n, 0), decode_result::success);

    std::atomic<int> steps{0};
    std::atomic<bool> sawCancelled{false};
    std::thread decoder([&] {
        for (int i = 0; i < 100000; ++i) {
            const auto step = engine.sampleNext(id);
            if (step.cancelled) {
                sawCancelled = true;
                EXPECT_EQ(step.pieceLength, 0);
                return;
            }
            if (step.endOfGeneration || engine.getCacheDiagnostics(id).positionCount > kContext - 8) {
                ASSERT_TRUE(engine.trimKV(id, n));
                ASSERT_EQ(engine.decodePrompt(id, prompt.data() + n - 1, 1, n - 1), decode_result::failure);
                return;
            }
            ++steps;
        }
    });
    while (steps.load() < 3) std::this_thread::yield();
    engine.cancelSequence(id);
    decoder.join();
    ASSERT_TRUE(sawCancelled.load());
    EXPECT_TRUE(engine.sampleNext(id).cancelled);
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), 0, 0), decode_result::success);

    const std::int32_t kept = engine.getCacheDiagnostics(id).positionCount;
    EXPECT_EQ(engine.decodePrompt(id, prompt.data(), 1, kept), decode_result::cancelled);
    ASSERT_TRUE(engine.trimKV(id, n - 1));
    EXPECT_EQ(engine.decodePrompt(id, prompt.data() + n - 1, 1, n - 1), decode_result::success);
    EXPECT_FALSE(engine.sampleNext(id).cancelled);
}

TEST_F(DravelInferenceEngineTest, CompletionPrefixIsReproducedByTheFirstTokens) {
    const auto prompt = tokens("Hello wor");
    // Take back " wor" and let the model regenerate it.
    std::vector<std::int32_t> kept(prompt.begin(), prompt.end());
    std::string healing;
    while (healing.size() < 4 && kept.size() > 1) {
        healing = engine.tokenPiece(kept.back()) + healing;
        kept.pop_back();
    }
    ASSERT_EQ(healing, " wor");
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const std::int32_t id = engine.createSequence(sampled(seed, 1.2f));
        engine.setCompletionPrefix(id, healing.data(), static_cast<std::int32_t>(healing.size()));
        ASSERT_EQ(engine.decodePrompt(id, kept.data(), static_cast<std::int32_t>(kept.size()), 0),
                  decode_result::success);
        std::string produced;
        while (produced.size() < healing.size()) {
            const auto step = engine.sampleNext(id);
            ASSERT_FALSE(step.endOfGeneration || step.cancelled);
            EXPECT_FALSE(step.argmaxIsEndOfGeneration);
            produced.append(step.piece, static_cast<std::size_t>(step.pieceLength));
        }
        EXPECT_TRUE(produced.starts_with(healing)) << produced;
        engine.destroySequence(id);
    }
}

class DravelInferenceEngineRecurrentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.loadModel(kRecurrentModel, 0, kContext, kBatch), 0); }

    std::vector<std::int32_t> tokens(const std::string& text) const {
        return engine.tokenize(text.data(), static_cast<std::int32_t>(text.size()));
    }
    std::vector<std::int32_t> next(std::int32_t id, int count) {
        std::vector<std::int32_t> out;
        for (int i = 0; i < count; ++i) {
            const auto step = engine.sampleNext(id);
            if (step.endOfGeneration) break;
            out.push_back(step.token);
        }
        return out;
    }

    DravelInferenceEngine engine{kThreads};
};

TEST_F(DravelInferenceEngineRecurrentTest, CheckpointEightTokensBeforeTheEndRestoresAndReplays) {
    const auto prompt = tokens("a recurrent model keeps one state for the whole text it has read so far");
    const auto n = static_cast<std::int32_t>(prompt.size());
    ASSERT_GT(n, 12);
    const std::int32_t id = engine.createSequence(greedy());
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), n, 0), decode_result::success);
    auto diagnostics = engine.getCacheDiagnostics(id);
    EXPECT_TRUE(diagnostics.usesPartialStateCheckpoints);
    EXPECT_EQ(diagnostics.checkpointPosition, n - 8);
    EXPECT_GT(diagnostics.checkpointBytes, 0u);
    const auto fresh = next(id, 6);

    // Back to 3 tokens after the checkpoint: restored and replayed.
    ASSERT_TRUE(engine.trimKV(id, n - 5));
    EXPECT_EQ(engine.getCacheDiagnostics(id).restoreReplayedTokens, 3);
    ASSERT_EQ(engine.decodePrompt(id, prompt.data() + n - 5, 5, n - 5), decode_result::success);
    EXPECT_EQ(next(id, 6), fresh);

    // The last decode (5 tokens) checkpointed before it began, at n - 5.
    EXPECT_EQ(engine.getCacheDiagnostics(id).checkpointPosition, n - 5);
    ASSERT_TRUE(engine.trimKV(id, n - 5));
    EXPECT_EQ(engine.getCacheDiagnostics(id).restoreReplayedTokens, 0);
    ASSERT_EQ(engine.decodePrompt(id, prompt.data() + n - 5, 5, n - 5), decode_result::success);
    EXPECT_EQ(next(id, 6), fresh);

    // Further than 8 tokens past the checkpoint cannot be restored.
    EXPECT_FALSE(engine.trimKV(id, n - 6));
    EXPECT_FALSE(engine.trimKV(id, n + 4));
    EXPECT_TRUE(engine.trimKV(id, 0));
    EXPECT_EQ(engine.getCacheDiagnostics(id).checkpointBytes, 0u);
}

TEST_F(DravelInferenceEngineRecurrentTest, ShortFirstPromptTakesNoCheckpoint) {
    const auto prompt = tokens("tiny");
    const std::int32_t id = engine.createSequence(greedy());
    ASSERT_EQ(engine.decodePrompt(id, prompt.data(), static_cast<std::int32_t>(prompt.size()), 0),
              decode_result::success);
    EXPECT_EQ(engine.getCacheDiagnostics(id).checkpointBytes, 0u);
}

TEST(DravelInferenceEngineThreadCountTest, PhysicalCoresLessOneForTheMainThread) {
    struct Case {
        const char* name;
        std::int32_t physical;
        unsigned logical;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"eight cores with siblings", 8, 16, 7},
        {"eight cores without siblings", 8, 8, 7},
        {"two cores", 2, 4, 1},
        {"one core", 1, 1, 1},
        {"topology unknown, many processors: half of them", 0, 16, 7},
        {"topology unknown, four processors: all of them", 0, 4, 3},
        {"nothing known: four", 0, 0, 3},
        {"never more than the processors one may run on", 8, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DravelInferenceEngine::threadCountFor(c.physical, c.logical), c.expected);
    }
}

}  // namespace
}  // namespace dravel
