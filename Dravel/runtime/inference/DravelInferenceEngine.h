#pragma once

#include "Dravel/runtime/inference/InferenceEngine.h"

#include <memory>
#include <string_view>

namespace dravel {

// The program's own layer over llama.cpp and the only code that calls it: one
// loaded model, at most one generation sequence with its sampler chain.
class DravelInferenceEngine final : public InferenceEngine {
public:
    DravelInferenceEngine();
    // Tests on a shared machine pin the thread count that a load would
    // otherwise take from the physical core count.
    explicit DravelInferenceEngine(std::int32_t threadCountOverride);
    ~DravelInferenceEngine() override;
    DravelInferenceEngine(DravelInferenceEngine&& other) noexcept;
    DravelInferenceEngine& operator=(DravelInferenceEngine&& other) noexcept;
    DravelInferenceEngine(const DravelInferenceEngine&) = delete;
    DravelInferenceEngine& operator=(const DravelInferenceEngine&) = delete;

    std::int32_t loadModel(const char* path, std::int32_t gpuLayers, std::int32_t contextWindowTokens,
                           std::int32_t batchSize) override;
    void unloadModel() override;

    std::int32_t getContextWindowTokens() const override;
    std::int32_t getBatchSize() const override;
    std::int32_t getThreadCount() const override;
    std::int32_t getGPULayerCount() const override;

    std::int32_t createSequence(SamplingConfig config) override;
    bool updateSampling(std::int32_t sequenceID, SamplingConfig config) override;
    void destroySequence(std::int32_t sequenceID) override;
    void cancelSequence(std::int32_t sequenceID) override;
    void setForceWordContinuation(std::int32_t sequenceID, bool on) override;
    void setComputeLogprob(std::int32_t sequenceID, bool on) override;
    CacheDiagnostics getCacheDiagnostics(std::int32_t sequenceID) const override;

    std::vector<std::int32_t> tokenize(const char* text, std::int32_t length) const override;
    std::int32_t decodePrompt(std::int32_t sequenceID, const std::int32_t* tokens, std::int32_t count,
                              std::int32_t start) override;
    SampleStep sampleNext(std::int32_t sequenceID) override;
    bool trimKV(std::int32_t sequenceID, std::int32_t keep) override;

    std::int32_t decodeHealedPrompt(std::int32_t sequenceID, const std::int32_t* tokens, std::int32_t count,
                                    std::int32_t start, std::int32_t promptEnd) override;
    std::span<const std::int32_t> sequenceTokens(std::int32_t sequenceID) const override;
    std::int32_t keptLogitsThrough(std::int32_t sequenceID, std::int32_t position) const override;
    std::vector<std::int32_t> tokenizeContinuation(const char* text, std::int32_t length) const override;

    void setCompletionPrefix(std::int32_t sequenceID, const char* bytes, std::int32_t length) override;
    std::string tokenPiece(std::int32_t token) const override;

    // Read-only views for tests and diagnostics of the loaded vocabulary.
    bool isModelLoaded() const;
    std::int32_t vocabularySize() const;
    bool isEndOfGeneration(std::int32_t token) const;
    bool isBanned(std::int32_t token) const;
    bool isNewlineBanned(std::int32_t token) const;
    bool isWhitespaceLeading(std::int32_t token) const;
    // llama.cpp decodes (forward passes) run since the engine was made.
    std::int32_t decodeCount() const;

    // The decoding threads a load takes without an override: the physical
    // cores (llama.cpp's choice for its own tools; when the topology is
    // unknown, the logical processors up to four and half of them beyond),
    // less one that stays free for the main thread; at least one.
    static std::int32_t threadCountFor(std::int32_t physicalCores, unsigned logicalProcessors);

    // A chat-template marker or a fill-in-the-middle piece, never sampled.
    static bool isTemplateOrFillInMiddlePiece(std::string_view piece);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace dravel
