#include "Dravel/runtime/RuntimeModelTypes.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace dravel {
namespace {

TEST(LlamaRuntimeErrorTest, Descriptions) {
    EXPECT_EQ(LlamaRuntimeError::cancelled().description(), "Runtime work was cancelled.");
    EXPECT_EQ(LlamaRuntimeError::unavailable("").description(), "");
    EXPECT_EQ(LlamaRuntimeError::generationFailed("Prompt decoding failed.").description(), "Prompt decoding failed.");
}

TEST(BundledRuntimeLocatorErrorTest, Descriptions) {
    EXPECT_EQ(BundledRuntimeLocatorError::namedModelMissing("m.gguf").description(),
              "The local model m.gguf was not found.");
    EXPECT_EQ(BundledRuntimeLocatorError::modelMissing("/x/y").description(), "No GGUF model was found at /x/y.");
    EXPECT_EQ(BundledRuntimeLocatorError::runtimeDirectoryMissing("/x").description(),
              "Runtime directory is missing at /x.");
}

TEST(RuntimeModelTypesTest, Equality) {
    const RuntimeModelOption a{"m.gguf", "/one/m.gguf"};
    const RuntimeModelOption b{"m.gguf", "/two/m.gguf"};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ((std::unordered_set<RuntimeModelOption>{a, b, a}).size(), 2u);
    // Text compares by canonical equivalence.
    EXPECT_EQ((RuntimeModelOption{"caf\xC3\xA9.gguf", "/m"}), (RuntimeModelOption{"cafe\xCC\x81.gguf", "/m"}));

    EXPECT_NE(RuntimeBootstrapState::loading("x"), RuntimeBootstrapState::ready("x"));
    EXPECT_EQ(RuntimeBootstrapState::idle(), RuntimeBootstrapState::idle());
    EXPECT_NE(RuntimeBootstrapState::failed("a"), RuntimeBootstrapState::failed("b"));

    auto reordered = LlamaRuntimeConfiguration::standard();
    std::swap(reordered.preferredModelNames[0], reordered.preferredModelNames[1]);
    EXPECT_NE(reordered, LlamaRuntimeConfiguration::standard());
    EXPECT_EQ(LlamaRuntimeConfiguration::standard(), LlamaRuntimeConfiguration::standard());

    EXPECT_NE((LlamaGenerationOutput{"t", std::nullopt, false}), (LlamaGenerationOutput{"t", 0.0, false}));
    EXPECT_EQ((LlamaGenerationOutput{"t", -1.5, true}), (LlamaGenerationOutput{"t", -1.5, true}));
}

TEST(LlamaRuntimeConfigurationTest, Standard) {
    const auto c = LlamaRuntimeConfiguration::standard();
    EXPECT_FALSE(c.runtimeDirectoryPath.has_value());
    EXPECT_EQ(c.preferredModelNames,
              (std::vector<std::string>{"gemma-4-E2B.i1-Q6_K.gguf", "Qwen3.5-2B-Base.i1-Q4_K_M.gguf",
                                        "Qwen3.5-0.8B-Base.i1-Q6_K.gguf", "gemma-4-E4B.i1-Q4_K_M.gguf"}));
    EXPECT_EQ(c.contextWindowTokens, 4096);
    EXPECT_EQ(c.batchSize, 512);
    EXPECT_EQ(c.gpuLayerCount, -1);
}

}  // namespace
}  // namespace dravel
