#pragma once

#include "Dravel/runtime/inference/InferenceEngine.h"
#include "Dravel/runtime/inference/TokenPrefix.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace dravel {

// An inference engine that plays a script instead of running a model, so that
// the runtime above the inference core is tested without one. It keeps the
// same bookkeeping as the real engine (one sequence slot, positions, token
// history, cancellation, the completion prefix) and records every call.
class ScriptedInferenceEngine final : public InferenceEngine {
public:
    // One token the script hands out.
    struct Step {
        std::int32_t token = 0;
        bool endOfGeneration = false;  // an end token: the generation is over
        float logprob = 0.0f;
        bool argmaxIsEndOfGeneration = false;
        bool fails = false;  // the step's decode fails: the sequence becomes invalid
    };

    struct DecodeCall {
        std::int32_t sequenceID = 0;
        std::vector<std::int32_t> tokens;
        std::int32_t start = 0;
        std::int32_t result = 0;
    };

    ScriptedInferenceEngine();

    // The vocabulary: token id to piece. Tokenizing matches the longest piece
    // at each position; bytes no piece covers fail the tokenization.
    void setVocabulary(std::map<std::int32_t, std::string> pieces);
    // A token prepended to every tokenization (as a BOS token), or none.
    void setBeginToken(std::optional<std::int32_t> token);
    // An exact tokenization for one text, taking precedence over matching.
    void setTokenization(std::string text, std::vector<std::int32_t> tokens);

    // The steps of the coming generations, consumed in order across calls: the
    // first is sampled by `decodePrompt`, the rest by `sampleNext`'s decodes.
    // With the queue empty a step ends the generation.
    void queueSteps(std::vector<Step> steps);

    // Failure knobs.
    void setLoadResult(std::int32_t result);
    void setCreateSequenceFails(bool fails);
    // Results for the coming `decodePrompt` calls, in order (each consumed once);
    // a non-zero result decodes nothing.
    void queueDecodeResults(std::vector<std::int32_t> results);
    void setTrimFails(bool fails);
    void setUsesPartialStateCheckpoints(bool on);
    // Called at the start of every `sampleNext` and `decodePrompt`, outside the
    // engine's lock, so a test can hold a generation in flight.
    void setStepHook(std::function<void(std::int32_t sequenceID)> hook);

    // Records.
    std::vector<DecodeCall> decodeCalls() const;
    std::vector<std::pair<std::int32_t, std::int32_t>> trimCalls() const;  // (id, keep)
    std::vector<SamplingConfig> createdConfigs() const;
    std::vector<SamplingConfig> updatedConfigs() const;
    std::vector<std::int32_t> destroyedSequences() const;
    std::string completionPrefix(std::int32_t sequenceID) const;
    bool forceWordContinuation(std::int32_t sequenceID) const;
    bool computeLogprob(std::int32_t sequenceID) const;
    std::vector<std::int32_t> tokenHistory(std::int32_t sequenceID) const;
    std::optional<std::int32_t> liveSequence() const;
    std::string loadedPath() const;
    int loadCount() const;
    int unloadCount() const;

    // InferenceEngine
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
    // Keeps no logits rows and decodes no healed-away tail: the prompt alone
    // is decoded and the tail replayed token by token.
    std::int32_t decodeHealedPrompt(std::int32_t sequenceID, const std::int32_t* tokens, std::int32_t count,
                                    std::int32_t start, std::int32_t promptEnd) override;
    std::span<const std::int32_t> sequenceTokens(std::int32_t sequenceID) const override;
    std::int32_t keptLogitsThrough(std::int32_t sequenceID, std::int32_t position) const override;
    // Never: every prompt is tokenized whole.
    std::vector<std::int32_t> tokenizeContinuation(const char* text, std::int32_t length) const override;
    void setCompletionPrefix(std::int32_t sequenceID, const char* bytes, std::int32_t length) override;
    std::string tokenPiece(std::int32_t token) const override;

private:
    struct Sequence {
        std::int32_t id = 0;
        SamplingConfig config;
        std::int32_t positionCount = 0;
        std::vector<std::int32_t> tokenHistory;
        std::atomic<bool> cancelled{false};
        bool valid = true;
        TokenPrefix completionPrefix;
        bool forceWordContinuation = false;
        bool computeLogprob = true;
        std::optional<Step> pending;
        std::optional<std::int32_t> lastToken;
        std::string pieceBuffer;
    };

    Sequence* find(std::int32_t id) const;
    std::optional<Step> nextStep(Sequence& sequence);

    mutable std::mutex mutex_;
    std::map<std::int32_t, std::string> pieces_;
    std::optional<std::int32_t> beginToken_;
    std::map<std::string, std::vector<std::int32_t>> tokenizations_;
    std::deque<Step> steps_;
    std::deque<std::int32_t> decodeResults_;
    std::int32_t loadResult_ = 0;
    bool createFails_ = false;
    bool trimFails_ = false;
    bool partialState_ = false;
    std::function<void(std::int32_t)> stepHook_;

    bool loaded_ = false;
    std::string path_;
    std::int32_t contextWindowTokens_ = 0;
    std::int32_t batchSize_ = 0;
    std::int32_t gpuLayers_ = 0;
    int loads_ = 0;
    int unloads_ = 0;
    std::unique_ptr<Sequence> slot_;
    std::int32_t nextID_ = 1;

    std::vector<DecodeCall> decodes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> trims_;
    std::vector<SamplingConfig> created_;
    std::vector<SamplingConfig> updated_;
    std::vector<std::int32_t> destroyed_;
};

}  // namespace dravel
