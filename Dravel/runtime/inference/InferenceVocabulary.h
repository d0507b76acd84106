#pragma once

#include "Dravel/runtime/inference/TokenHealingVocabulary.h"

#include <llama.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// What the inference core knows of a loaded model's vocabulary, built once
// per model: the tokens never sampled (control, unknown, unused, template
// and fill-in-the-middle markers), those banned on a single line, the
// tokens no word continuation may start with, the pieces token healing
// matches against, and whether the tokenizer puts a space in front of a
// text. Read-only once built; the engine rebuilds it under its own locks.
class InferenceVocabulary {
public:
    // Chat-template and fill-in-the-middle markers, which never belong in a
    // completion.
    static bool isTemplateOrFillInMiddlePiece(std::string_view piece);
    // A piece rendered into a buffer of `capacity` bytes; the length as
    // llama.cpp reports it (negative when the buffer is too small).
    static std::int32_t renderPiece(const llama_vocab* vocab, llama_token token, char* buffer, std::int32_t capacity,
                                    bool special);

    // Builds every table for `vocab`; none empties them.
    void rebuild(const llama_vocab* vocab);

    std::int32_t size() const { return size_; }
    bool addsSpacePrefix() const { return addsSpacePrefix_; }
    const std::vector<llama_logit_bias>& bannedBiases() const { return bannedBiases_; }
    const std::vector<llama_logit_bias>& newlineBiases() const { return newlineBiases_; }
    const TokenHealingVocabulary& healing() const { return healing_; }

    bool isEnd(llama_token token) const;
    bool isBanned(llama_token token) const;
    bool isNewlineBanned(llama_token token) const;
    bool isWhitespaceLeading(llama_token token) const;
    // The token's text without special pieces; empty for control, end,
    // unknown and unused tokens.
    std::string piece(llama_token token) const;
    std::vector<std::int32_t> tokenize(const char* text, std::int32_t length, bool addSpecial) const;
    // Masks the tokens a word continuation may not start with: whitespace and
    // bytes no character starts with.
    void maskWordContinuationStarts(float* row) const;

    // On a row of logits over the whole vocabulary:
    // The token's log-probability after a softmax over the row; 0 for a token
    // out of range.
    float logprob(const float* row, llama_token token) const;
    // Whether the row's most likely token ends the generation.
    bool argmaxIsEnd(const float* row) const;
    // Masks every token that cannot continue a healed-away `remainingPrefix`
    // (nor, on a single line, break it); false when none can.
    bool keepOnlyHealingMatches(std::string_view remainingPrefix, bool singleLine, float* row) const;

private:
    const llama_vocab* vocab_ = nullptr;
    std::int32_t size_ = 0;
    std::vector<llama_logit_bias> bannedBiases_;
    std::vector<llama_logit_bias> newlineBiases_;
    std::vector<std::uint64_t> whitespaceLeading_;
    // Tokens whose piece starts with a byte no UTF-8 character starts with (a
    // continuation byte, C0, C1, F5-FF): never the first token of a text.
    std::vector<std::uint64_t> strayByteLeading_;
    TokenHealingVocabulary healing_;
    bool addsSpacePrefix_ = false;
};

}  // namespace dravel
