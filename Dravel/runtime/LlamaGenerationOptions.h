#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace dravel {

// What one generation or prefill asks of the runtime. The local suggestion
// engine is its only writer.
struct LlamaGenerationOptions {
    std::int64_t maxPredictionTokens = 0;  // at most this many generated tokens (at least 1 is always allowed)
    double temperature = 0;                // 0 or less: greedy
    std::int64_t topK = 0;                 // must fit in a signed 32-bit integer
    double topP = 1;
    double minP = 0;
    double repetitionPenalty = 1;          // over the last 64 tokens
    std::optional<std::uint32_t> seed;     // absent: a fixed seed; 0: a random seed
    bool singleLine = false;               // ban line breaks
    bool forceWordContinuation = false;    // no healing prefix; no whitespace-led first token
    // Negative infinity turns log-probabilities and suppression off.
    double confidenceFloor = -std::numeric_limits<double>::infinity();
    std::int64_t sentenceStopMinimumTokens = 0;
    std::int64_t sentenceStopMinimumWords = 0;  // 0 or less: no word minimum
    bool stopAtArgmaxEOG = false;

    bool operator==(const LlamaGenerationOptions&) const = default;
};

}  // namespace dravel
