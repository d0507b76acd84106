#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dravel::fixtures {

// The shape of a model with random weights.
struct FixtureModelShape {
    enum class Architecture { llama, mamba };

    Architecture architecture = Architecture::llama;
    std::string name;
    std::uint32_t embeddingLength = 64;
    std::uint32_t blockCount = 2;
    std::uint32_t feedForwardLength = 128;
    std::uint32_t headCount = 4;
    std::uint32_t headCountKV = 4;
    std::uint32_t contextLength = 4096;
    bool tiedOutput = true;          // llama: no separate output matrix
    bool halfPrecisionMatrices = true;
    // mamba
    std::uint32_t ssmConvKernel = 4;
    std::uint32_t ssmInnerSize = 128;
    std::uint32_t ssmStateSize = 16;
    std::uint32_t ssmTimeStepRank = 4;
    std::uint64_t seed = 0x5eed;
};

// The tiny test model: the llama architecture over the llama-spm vocabulary,
// whose pieces carry their leading spaces ("▁word").
FixtureModelShape tinyLlamaShape();
// A recurrent (mamba) model of the same size class over the gpt-neox vocabulary.
FixtureModelShape tinyMambaShape();
// The shape of a real small model, about 100 million parameters.
FixtureModelShape benchLlamaShape();

// Writes a GGUF file with the vocabulary of `vocabularyFile` and seeded random
// weights. The same inputs give the same bytes. Written to a temporary file
// beside `output` and renamed into place. Returns an empty text on success,
// else what went wrong.
std::string writeFixtureModel(const FixtureModelShape& shape,
                              const std::filesystem::path& vocabularyFile,
                              const std::filesystem::path& output);

}  // namespace dravel::fixtures
