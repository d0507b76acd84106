#include "Dravel/runtime/PromptTokenizer.h"

#include <algorithm>
#include <limits>

namespace dravel {

namespace {

std::int32_t lengthOf(std::string_view text) {
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void PromptTokenizer::reset() {
    text_.clear();
    tokens_.clear();
    ends_.clear();
    endsKnown_ = false;
}

const std::vector<std::int32_t>& PromptTokenizer::tokenize(std::string_view text, const InferenceEngine& engine) {
    lastTokenizedBytes_ = 0;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        reset();
        return tokens_;
    }
    if (endsKnown_ && !tokens_.empty()) {
        const auto shared = static_cast<std::size_t>(
            std::mismatch(text_.begin(), text_.end(), text.begin(), text.end()).first - text_.begin());
        if (shared == text.size() && shared == text_.size()) return tokens_;
        if (shared >= 2 * kMargin && continueFromBoundary(text, shared, engine)) return tokens_;
    }
    tokenizeWhole(text, engine);
    return tokens_;
}

bool PromptTokenizer::continueFromBoundary(std::string_view text, std::size_t shared, const InferenceEngine& engine) {
    const std::size_t limit = shared - kMargin;
    // The last token that ends at or before the limit where a word ends and
    // a space follows (where every tokenizer starts a new token); a few
    // earlier ones are tried when the tokenizer does not start afresh there.
    auto it = std::upper_bound(ends_.begin(), ends_.end(), limit);
    if (it == ends_.begin()) return false;
    auto index = static_cast<std::size_t>(it - ends_.begin()) - 1;
    for (int attempt = 0; attempt < 32 && index > 0; ++attempt, --index) {
        const std::size_t boundary = ends_[index];
        if (boundary == 0 || boundary >= shared) continue;
        if (index + 1 < ends_.size() && ends_[index + 1] == boundary) continue;  // an empty piece follows
        const auto before = static_cast<unsigned char>(text[boundary - 1]);
        if (text[boundary] != ' ' || before == ' ' || before == '\t' || before == '\n' || before == '\r') continue;
        const std::string_view rest = text.substr(boundary);
        std::vector<std::int32_t> continuation = engine.tokenizeContinuation(rest.data(), lengthOf(rest));
        if (continuation.empty()) continue;
        // The previous tokens after the boundary that end well before the
        // change must come out again.
        std::size_t checked = 0;
        bool reproduced = true;
        for (std::size_t k = index + 1; k < tokens_.size() && ends_[k] + kGuard <= shared; ++k, ++checked) {
            if (checked >= continuation.size() || continuation[checked] != tokens_[k]) {
                reproduced = false;
                break;
            }
        }
        if (!reproduced || checked == 0) continue;
        tokens_.resize(index + 1);
        ends_.resize(index + 1);
        tokens_.insert(tokens_.end(), continuation.begin(), continuation.end());
        text_.assign(text);
        if (!measure(text_, index + 1, boundary, engine)) return false;
        lastTokenizedBytes_ = rest.size();
        return true;
    }
    return false;
}

void PromptTokenizer::tokenizeWhole(std::string_view text, const InferenceEngine& engine) {
    text_.assign(text);
    tokens_ = engine.tokenize(text.data(), lengthOf(text));
    ends_.clear();
    lastTokenizedBytes_ = text.size();
    if (tokens_.empty()) {
        endsKnown_ = false;
        return;
    }
    measure(text_, 0, 0, engine);
}

bool PromptTokenizer::measure(std::string_view text, std::size_t from, std::size_t offset,
                              const InferenceEngine& engine) {
    ends_.resize(from);
    std::size_t at = offset;
    // A SentencePiece tokenizer spells a whole text with a space in front.
    bool mayAddSpace = offset == 0;
    for (std::size_t k = from; k < tokens_.size(); ++k) {
        const std::string piece = engine.tokenPiece(tokens_[k]);
        std::string_view spelled = piece;
        if (mayAddSpace && !spelled.empty()) {
            mayAddSpace = false;
            if (text.substr(at, spelled.size()) != spelled && spelled.starts_with(' ')) spelled.remove_prefix(1);
        }
        if (text.substr(at, spelled.size()) != spelled) {
            endsKnown_ = false;
            return false;
        }
        at += spelled.size();
        ends_.push_back(at);
    }
    endsKnown_ = at == text.size();
    return endsKnown_;
}

}  // namespace dravel
