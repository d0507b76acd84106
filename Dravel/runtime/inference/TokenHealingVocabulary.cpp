#include "Dravel/runtime/inference/TokenHealingVocabulary.h"

#include <algorithm>

namespace dravel {
namespace {

// Unsigned-byte lexicographic order; a prefix sorts first.
bool pieceLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace

void TokenHealingVocabulary::reset(std::vector<Entry> entries) {
    std::erase_if(entries, [](const Entry& e) { return e.piece.empty(); });
    for (auto& e : entries) {
        e.hasNewline = e.piece.find_first_of("\r\n") != std::string::npos;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return pieceLess(a.piece, b.piece); });
    entries_ = std::move(entries);
}

void TokenHealingVocabulary::clear() { entries_.clear(); }

std::vector<TokenHealingVocabulary::Entry>::const_iterator TokenHealingVocabulary::lowerBound(
    std::string_view piece) const {
    return std::lower_bound(entries_.begin(), entries_.end(), piece,
                            [](const Entry& e, std::string_view p) { return pieceLess(e.piece, p); });
}

std::vector<std::int32_t> TokenHealingVocabulary::matchingTokens(std::string_view prefix, bool singleLine) const {
    std::vector<std::int32_t> tokens;
    if (prefix.empty()) return tokens;
    for (auto it = lowerBound(prefix); it != entries_.end() && std::string_view(it->piece).starts_with(prefix);
         ++it) {
        if (singleLine && it->hasNewline) continue;
        tokens.push_back(it->token);
    }
    if (!tokens.empty() || prefix.size() <= 1) return tokens;
    for (std::size_t n = 1; n < prefix.size(); ++n) {
        const std::string_view head = prefix.substr(0, n);
        for (auto it = lowerBound(head); it != entries_.end() && it->piece == head; ++it) {
            if (singleLine && it->hasNewline) continue;
            tokens.push_back(it->token);
        }
    }
    return tokens;
}

}  // namespace dravel
