#include "Dravel/session/SuggestionAnchorCache.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

// The characters of `s` as views (at most 256 + a suggestion's length).
std::vector<std::string_view> characters(std::string_view s) { return text::graphemes(s); }

}  // namespace

void SuggestionAnchorCache::record(std::uint64_t identityKey, std::string_view precedingText, std::string_view fullText) {
    if (fullText.empty()) return;
    SuggestionAnchor anchor{identityKey, std::string(text::suffixGraphemes(precedingText, kTailCharacters)),
                            std::string(fullText)};
    std::erase_if(entries_, [&](const Entry& e) { return e.anchor == anchor; });
    entries_.push_back({std::move(anchor), clock_->now()});
    if (entries_.size() > kCapacity) entries_.erase(entries_.begin(), entries_.end() - kCapacity);
}

std::optional<std::string> SuggestionAnchorCache::lookup(std::uint64_t identityKey, std::string_view precedingText) {
    const platform::MonotonicTime now = clock_->now();
    std::erase_if(entries_, [&](const Entry& e) { return e.recordedAt < now - kMaximumAge; });

    const std::vector<std::string_view> tail = characters(text::suffixGraphemes(precedingText, kTailCharacters));

    struct Match {
        std::size_t consumed = 0;
        platform::MonotonicTime recordedAt;
        const Entry* entry = nullptr;
    };
    std::optional<Match> best;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const Entry& entry = *it;
        if (entry.anchor.identityKey != identityKey) continue;
        // S = P followed by F, as characters.
        std::vector<std::string_view> s = characters(entry.anchor.prefixTail);
        const std::size_t p = s.size();
        const std::vector<std::string_view> f = characters(entry.anchor.fullText);
        s.insert(s.end(), f.begin(), f.end());
        for (std::size_t i = 0; i < f.size(); ++i) {
            const std::size_t e = p + i;
            const std::size_t w = std::min(e, kTailCharacters);
            if (w != tail.size()) continue;
            if (std::equal(tail.begin(), tail.end(), s.begin() + static_cast<long>(e - w))) {
                const Match match{i, entry.recordedAt, &entry};
                if (!best || match.consumed > best->consumed ||
                    (match.consumed == best->consumed && match.recordedAt > best->recordedAt)) {
                    best = match;
                }
                break;
            }
        }
    }
    if (!best) return std::nullopt;
    return std::string(text::dropFirstGraphemes(best->entry->anchor.fullText, best->consumed));
}

std::vector<SuggestionAnchor> SuggestionAnchorCache::anchors() const {
    std::vector<SuggestionAnchor> out;
    for (const Entry& e : entries_) out.push_back(e.anchor);
    return out;
}

}  // namespace dravel
