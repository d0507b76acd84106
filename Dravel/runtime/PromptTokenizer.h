#pragma once

#include "Dravel/runtime/inference/InferenceEngine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Tokenizes consecutive prompts, re-tokenizing only what follows a safe
// boundary before the first byte that changed: a keystroke at the end of a
// long prompt costs the tokenization of its last few dozen bytes, not of the
// whole prompt.
//
// The previous prompt's tokens are kept with the byte at which each ends. A
// boundary is a token end at least `kMargin` bytes before the first changed
// byte, so the bytes around it (as far as any tokenizer looks) are the same as
// in the previous prompt, where no token crossed it. The text after it is
// tokenized as a continuation; its tokens must reproduce the previous
// prompt's tokens up to near the change, which confirms that the tokenizer
// starts afresh at the boundary. Whenever something does not add up (token
// pieces that do not spell the text, a continuation that does not
// reproduce), the whole prompt is tokenized instead.
class PromptTokenizer {
public:
    static constexpr std::size_t kMargin = 64;
    // The continuation must reproduce the previous tokens that end this far
    // or farther before the first changed byte.
    static constexpr std::size_t kGuard = 16;

    // The tokens of `text`, as `engine.tokenize` gives them. The reference is
    // valid until the next call.
    const std::vector<std::int32_t>& tokenize(std::string_view text, const InferenceEngine& engine);
    // Forgets the previous prompt (the model changed).
    void reset();

    // Bytes tokenized by the last call (diagnostics and tests).
    std::size_t lastTokenizedBytes() const { return lastTokenizedBytes_; }

private:
    bool continueFromBoundary(std::string_view text, std::size_t shared, const InferenceEngine& engine);
    void tokenizeWhole(std::string_view text, const InferenceEngine& engine);
    // The byte end of each token from `from` on, from the token pieces,
    // starting at byte `offset`; false (and no ends known) when the pieces do
    // not spell `text`.
    bool measure(std::string_view text, std::size_t from, std::size_t offset, const InferenceEngine& engine);

    std::string text_;
    std::vector<std::int32_t> tokens_;
    std::vector<std::size_t> ends_;
    bool endsKnown_ = false;
    std::size_t lastTokenizedBytes_ = 0;
};

}  // namespace dravel
