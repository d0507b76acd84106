#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dravel {

// Sampling values of one sequence, passed by value.
struct SamplingConfig {
    float temperature = 0.0f;        // 0 or less: greedy
    std::int32_t topK = 0;           // 0 or less: no cut
    float topP = 1.0f;               // used only strictly between 0 and 1
    float minP = 0.0f;               // used only strictly between 0 and 1
    float repetitionPenalty = 1.0f;  // used only above 1
    std::uint32_t seed = 0;          // 0: a random seed per chain
    bool singleLine = false;         // also ban every token whose piece holds a line break

    bool operator==(const SamplingConfig&) const = default;
};

// One token handed out by `sampleNext`.
struct SampleStep {
    std::int32_t token = 0;
    const char* piece = nullptr;  // into the sequence's piece buffer; valid until the next call on the sequence
    std::int32_t pieceLength = 0;
    bool endOfGeneration = false;
    // Set together with endOfGeneration when the step failed (no model, an
    // invalid sequence, a decode error) rather than ending normally, so the
    // runtime can discard the generation instead of returning it as complete.
    bool failed = false;
    bool cancelled = false;
    float logprob = 0.0f;
    bool argmaxIsEndOfGeneration = false;
};

struct CacheDiagnostics {
    std::int32_t positionCount = 0;
    std::int32_t checkpointPosition = 0;
    std::uint64_t checkpointBytes = 0;
    std::int32_t restoreReplayedTokens = 0;
    bool usesPartialStateCheckpoints = false;

    bool operator==(const CacheDiagnostics&) const = default;
};

// Result codes of `decodePrompt`.
namespace decode_result {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t failure = 1;
inline constexpr std::int32_t cancelled = 2;
inline constexpr std::int32_t noModel = 3;
}  // namespace decode_result

// The inference core as the runtime sees it: integer ids (-1 for failure),
// small result codes, Booleans and records by value. It never throws and
// writes no log. At most one sequence exists at a time. Only `cancelSequence`
// may run concurrently with another call; callers serialise everything else.
class InferenceEngine {
public:
    virtual ~InferenceEngine() = default;

    // 0 loaded, 1 failed. Loading the path already loaded returns 0 at once.
    virtual std::int32_t loadModel(const char* path, std::int32_t gpuLayers, std::int32_t contextWindowTokens,
                                   std::int32_t batchSize) = 0;
    virtual void unloadModel() = 0;

    virtual std::int32_t getContextWindowTokens() const = 0;
    virtual std::int32_t getBatchSize() const = 0;
    virtual std::int32_t getThreadCount() const = 0;
    virtual std::int32_t getGPULayerCount() const = 0;

    virtual std::int32_t createSequence(SamplingConfig config) = 0;
    virtual bool updateSampling(std::int32_t sequenceID, SamplingConfig config) = 0;
    virtual void destroySequence(std::int32_t sequenceID) = 0;
    // Safe from any thread at any time.
    virtual void cancelSequence(std::int32_t sequenceID) = 0;
    virtual void setForceWordContinuation(std::int32_t sequenceID, bool on) = 0;
    virtual void setComputeLogprob(std::int32_t sequenceID, bool on) = 0;
    virtual CacheDiagnostics getCacheDiagnostics(std::int32_t sequenceID) const = 0;

    // Token ids of the text (the vocabulary's BOS added when it asks for one);
    // empty on failure.
    virtual std::vector<std::int32_t> tokenize(const char* text, std::int32_t length) const = 0;
    // One of `decode_result`.
    virtual std::int32_t decodePrompt(std::int32_t sequenceID, const std::int32_t* tokens, std::int32_t count,
                                      std::int32_t start) = 0;
    virtual SampleStep sampleNext(std::int32_t sequenceID) = 0;
    // Cuts the sequence back to its first `keep` positions. An engine may set
    // the positions after them aside instead of removing them at once (they
    // stay in `sequenceTokens` until the next decode), and a later trim may
    // take set-aside positions back: `keep` may go up to the tokens in memory.
    virtual bool trimKV(std::int32_t sequenceID, std::int32_t keep) = 0;

    // A prompt whose last tokens are the healed-away tail: the tokens the
    // completion prefix was taken from. The whole prompt is the sequence's
    // first `start` tokens in memory followed by tokens[0, count); the tail
    // begins at position `promptEnd`. The first token is sampled after
    // position `promptEnd`, from a kept logits row when there is one (then
    // nothing needs decoding), else from a decode of the missing tokens in
    // which the tail's tokens get a row each: while the sampled tokens
    // reproduce the tail, the next rows are ready and no further decode is
    // needed. Tail tokens that were not reproduced leave memory again.
    // `count` may be 0 when every row needed is kept. One of `decode_result`.
    virtual std::int32_t decodeHealedPrompt(std::int32_t sequenceID, const std::int32_t* tokens, std::int32_t count,
                                            std::int32_t start, std::int32_t promptEnd) = 0;
    // The tokens in model memory, in position order; empty when no sequence
    // has the id. Valid until the next call on the engine.
    virtual std::span<const std::int32_t> sequenceTokens(std::int32_t sequenceID) const = 0;
    // The engine keeps the logits rows it computed, as far as they stay
    // valid; the row of position p holds the logits that follow the first p
    // tokens in memory. Returns the last position q >= `position` such that
    // a row is kept for every position from `position` to q, or
    // `position` - 1 when none is kept at `position`.
    virtual std::int32_t keptLogitsThrough(std::int32_t sequenceID, std::int32_t position) const = 0;
    // Token ids of a text that continues a tokenized text: no BOS and no
    // space added in front; empty when the text cannot be tokenized so.
    virtual std::vector<std::int32_t> tokenizeContinuation(const char* text, std::int32_t length) const = 0;

    // Bytes the next sampled tokens must reproduce; absent or shorter than 1 clears it.
    virtual void setCompletionPrefix(std::int32_t sequenceID, const char* bytes, std::int32_t length) = 0;
    // The token's piece; empty for control, end, unknown, unused or out-of-range tokens.
    virtual std::string tokenPiece(std::int32_t token) const = 0;
};

}  // namespace dravel
