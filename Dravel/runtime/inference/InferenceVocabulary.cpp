#include "Dravel/runtime/inference/InferenceVocabulary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace dravel {

namespace {

constexpr float kMasked = -std::numeric_limits<float>::infinity();

void setBit(std::vector<std::uint64_t>& bits, llama_token token) {
    bits[static_cast<std::size_t>(token) / 64] |= std::uint64_t{1} << (token % 64);
}

bool hasToken(const std::vector<llama_logit_bias>& biases, llama_token token) {
    return std::ranges::any_of(biases, [&](const llama_logit_bias& b) { return b.token == token; });
}

}  // namespace

bool InferenceVocabulary::isTemplateOrFillInMiddlePiece(std::string_view piece) {
    if (piece.empty()) return false;
    static constexpr std::array<std::string_view, 14> kMarkers = {
        "<|im_start|>", "<|im_end|>",  "<|user|>",       "<|assistant|>", "<|system|>",
        "<|start_header_id|>",         "<|end_header_id|>", "<|eot_id|>", "<|end|>",
        "<|endoftext|>", "<start_of_turn>", "<end_of_turn>", "[INST]",    "[/INST]"};
    static constexpr std::array<std::string_view, 4> kFillInMiddlePrefixes = {"<|fim_", "<fim_", "<|file_sep",
                                                                              "<|repo_name"};
    for (auto marker : kMarkers) {
        if (piece == marker) return true;
    }
    for (auto prefix : kFillInMiddlePrefixes) {
        if (piece.starts_with(prefix)) return true;
    }
    return false;
}

std::int32_t InferenceVocabulary::renderPiece(const llama_vocab* vocab, llama_token token, char* buffer,
                                              std::int32_t capacity, bool special) {
    return llama_token_to_piece(vocab, token, buffer, capacity, 0, special);
}

void InferenceVocabulary::rebuild(const llama_vocab* vocab) {
    vocab_ = vocab;
    bannedBiases_.clear();
    newlineBiases_.clear();
    whitespaceLeading_.clear();
    strayByteLeading_.clear();
    healing_.clear();
    size_ = 0;
    addsSpacePrefix_ = false;
    if (vocab == nullptr) return;
    size_ = llama_vocab_n_tokens(vocab);
    whitespaceLeading_.assign((static_cast<std::size_t>(size_) + 63) / 64, 0);
    strayByteLeading_.assign(whitespaceLeading_.size(), 0);
    const llama_token bos = llama_vocab_bos(vocab);
    std::vector<TokenHealingVocabulary::Entry> healing;
    healing.reserve(static_cast<std::size_t>(size_));
    std::array<char, 64> buffer{};
    for (llama_token id = 0; id < size_; ++id) {
        const bool endOfGeneration = llama_vocab_is_eog(vocab, id);
        if (!endOfGeneration) {
            const auto attributes = llama_vocab_get_attr(vocab, id);
            bool banned = (attributes & (LLAMA_TOKEN_ATTR_UNKNOWN | LLAMA_TOKEN_ATTR_UNUSED)) != 0 ||
                          llama_vocab_is_control(vocab, id) || id == bos;
            if (!banned) {
                const std::int32_t n = renderPiece(vocab, id, buffer.data(), 64, true);
                banned = n > 0 && isTemplateOrFillInMiddlePiece(std::string_view(buffer.data(), n));
            }
            if (banned) bannedBiases_.push_back({id, kMasked});
        }
        std::string text = piece(id);
        if (!text.empty() && !isTemplateOrFillInMiddlePiece(text)) healing.push_back({id, std::move(text), false});
        const std::int32_t n = renderPiece(vocab, id, buffer.data(), 64, false);
        if (n > 0) {
            const char first = buffer[0];
            if (first == ' ' || first == '\t' || first == '\n' || first == '\r') setBit(whitespaceLeading_, id);
            const auto lead = static_cast<unsigned char>(first);
            if ((lead >= 0x80 && lead <= 0xC1) || lead >= 0xF5) setBit(strayByteLeading_, id);
            const bool hasLineBreak = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)) != nullptr ||
                                      std::memchr(buffer.data(), '\r', static_cast<std::size_t>(n)) != nullptr;
            if (hasLineBreak && !endOfGeneration) newlineBiases_.push_back({id, kMasked});
        }
    }
    healing_.reset(std::move(healing));
    // A SentencePiece vocabulary puts a space in front of the text it tokenizes.
    std::string joined;
    for (const auto token : tokenize("a", 1, false)) joined += piece(token);
    addsSpacePrefix_ = joined == " a";
}

bool InferenceVocabulary::isEnd(llama_token token) const {
    return vocab_ != nullptr && (llama_vocab_is_eog(vocab_, token) || token == llama_vocab_eos(vocab_));
}

bool InferenceVocabulary::isBanned(llama_token token) const { return hasToken(bannedBiases_, token); }

bool InferenceVocabulary::isNewlineBanned(llama_token token) const { return hasToken(newlineBiases_, token); }

bool InferenceVocabulary::isWhitespaceLeading(llama_token token) const {
    if (token < 0 || token >= size_) return false;
    return (whitespaceLeading_[static_cast<std::size_t>(token) / 64] >> (token % 64)) & 1U;
}

std::string InferenceVocabulary::piece(llama_token token) const {
    if (vocab_ == nullptr || token < 0 || token >= size_) return {};
    const auto attributes = llama_vocab_get_attr(vocab_, token);
    if (llama_vocab_is_control(vocab_, token) || llama_vocab_is_eog(vocab_, token) ||
        (attributes & (LLAMA_TOKEN_ATTR_UNKNOWN | LLAMA_TOKEN_ATTR_UNUSED)) != 0) {
        return {};
    }
    // Rendered on the stack and copied at its own length: the healing table
    // keeps a piece for every token, and a string grown to the rendering
    // buffer would keep that buffer's capacity for each of them.
    std::array<char, 64> buffer{};
    std::int32_t n = renderPiece(vocab_, token, buffer.data(), static_cast<std::int32_t>(buffer.size()), false);
    if (n > 0) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (n == 0 || n == INT32_MIN) return {};
    std::string text(static_cast<std::size_t>(-n), '\0');
    n = renderPiece(vocab_, token, text.data(), -n, false);
    if (n <= 0) return {};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::vector<std::int32_t> InferenceVocabulary::tokenize(const char* text, std::int32_t length, bool addSpecial) const {
    std::vector<std::int32_t> tokens;
    if (vocab_ == nullptr) return tokens;
    std::int64_t capacity = static_cast<std::int64_t>(length) + 8;
    // The second attempt has the exact size; a third is never needed, the
    // bound only keeps a misbehaving tokenizer from looping.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (capacity > INT32_MAX) return {};
        tokens.resize(static_cast<std::size_t>(capacity));
        const std::int32_t n =
            llama_tokenize(vocab_, text, length, tokens.data(), static_cast<std::int32_t>(capacity), addSpecial, false);
        if (n == INT32_MIN) return {};  // the count does not fit in 32 bits
        if (n >= 0) {
            tokens.resize(static_cast<std::size_t>(n));
            return tokens;
        }
        capacity = std::max<std::int64_t>(capacity * 2, -static_cast<std::int64_t>(n));
    }
    return {};
}

void InferenceVocabulary::maskWordContinuationStarts(float* row) const {
    if (row == nullptr) return;
    for (std::size_t word = 0; word < whitespaceLeading_.size(); ++word) {
        std::uint64_t bits = whitespaceLeading_[word] | strayByteLeading_[word];
        while (bits != 0) {
            const int bit = std::countr_zero(bits);
            row[word * 64 + static_cast<std::size_t>(bit)] = kMasked;
            bits &= bits - 1;
        }
    }
}

float InferenceVocabulary::logprob(const float* row, llama_token token) const {
    if (vocab_ == nullptr || row == nullptr || token < 0 || token >= size_) return 0.0f;
    float maximum = kMasked;
    for (std::int32_t i = 0; i < size_; ++i) maximum = std::max(maximum, row[i]);
    double sum = 0.0;
    for (std::int32_t i = 0; i < size_; ++i) sum += std::exp(static_cast<double>(row[i] - maximum));
    if (!(sum > 0.0)) return 0.0f;
    return static_cast<float>(static_cast<double>(row[token] - maximum) - std::log(sum));
}

bool InferenceVocabulary::argmaxIsEnd(const float* row) const {
    if (row == nullptr || size_ <= 0) return false;
    std::int32_t best = 0;
    float bestValue = kMasked;
    for (std::int32_t i = 0; i < size_; ++i) {
        if (row[i] > bestValue) {
            bestValue = row[i];
            best = i;
        }
    }
    return isEnd(best);
}

bool InferenceVocabulary::keepOnlyHealingMatches(std::string_view remainingPrefix, bool singleLine, float* row) const {
    const auto allowed = healing_.matchingTokens(remainingPrefix, singleLine);
    if (allowed.empty() || row == nullptr) return false;
    std::vector<float> saved;
    saved.reserve(allowed.size());
    for (auto token : allowed) saved.push_back(row[token]);
    std::fill(row, row + size_, kMasked);
    for (std::size_t i = 0; i < allowed.size(); ++i) row[allowed[i]] = saved[i];
    return true;
}

}  // namespace dravel
