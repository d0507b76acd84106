#include "Dravel/runtime/inference/ScriptedInferenceEngine.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

class ScriptedInferenceEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setVocabulary({{1, "Hello"}, {2, " w"}, {3, "orld"}, {4, "!"}});
        engine.setBeginToken(9);
        ASSERT_EQ(engine.loadModel("/models/m.gguf", -1, 4096, 512), 0);
    }
    ScriptedInferenceEngine engine;
};

TEST_F(ScriptedInferenceEngineTest, PlaysTheScriptWithTheRealBookkeeping) {
    const std::string text = "Hello world";
    const auto tokens = engine.tokenize(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(tokens, (std::vector<std::int32_t>{9, 1, 2, 3}));
    engine.queueSteps({{4, false, -0.5f}, {2, false, -0.25f}, {0, true}});
    const auto id = engine.createSequence({});
    EXPECT_EQ(engine.createSequence({}), -1);
    ASSERT_EQ(engine.decodePrompt(id, tokens.data(), 4, 0), decode_result::success);
    auto step = engine.sampleNext(id);
    EXPECT_EQ(std::string(step.piece, step.pieceLength), "!");
    EXPECT_EQ(step.logprob, -0.5f);
    EXPECT_EQ(engine.sampleNext(id).token, 2);
    EXPECT_TRUE(engine.sampleNext(id).endOfGeneration);
    EXPECT_EQ(engine.getCacheDiagnostics(id).positionCount, 6);
    EXPECT_TRUE(engine.trimKV(id, 3));
    EXPECT_EQ(engine.tokenHistory(id), (std::vector<std::int32_t>{9, 1, 2}));
    engine.cancelSequence(id);
    EXPECT_EQ(engine.decodePrompt(id, &tokens[3], 1, 3), decode_result::cancelled);
}

TEST_F(ScriptedInferenceEngineTest, AFailedStepIsAFailureNotANormalEnd) {
    const std::vector<std::int32_t> tokens = {9, 1};
    engine.queueSteps({{2}, {3, false, 0, false, true}});
    const auto id = engine.createSequence({});
    ASSERT_EQ(engine.decodePrompt(id, tokens.data(), 2, 0), decode_result::success);
    EXPECT_FALSE(engine.sampleNext(id).endOfGeneration);
    const auto failed = engine.sampleNext(id);
    EXPECT_TRUE(failed.endOfGeneration);
    EXPECT_TRUE(failed.failed);
    // The sequence is invalid from now on.
    EXPECT_FALSE(engine.trimKV(id, 1));
    EXPECT_TRUE(engine.sampleNext(id).failed);
}

TEST_F(ScriptedInferenceEngineTest, CompletionPrefixMustBeReproduced) {
    const std::vector<std::int32_t> tokens = {9, 1};
    engine.queueSteps({{4}});
    const auto id = engine.createSequence({});
    engine.setCompletionPrefix(id, " wo", 3);
    // "!" cannot continue " wo": a healing dead end fails the decode.
    EXPECT_EQ(engine.decodePrompt(id, tokens.data(), 2, 0), decode_result::failure);
}

}  // namespace
}  // namespace dravel
