#include "Dravel/session/SuggestionDismissalMemory.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

std::string SuggestionDismissalMemory::normalizedKey(std::string_view s) {
    std::size_t offset = 0;
    std::size_t wordEnd = s.size();
    bool inWord = false;
    while (offset < s.size()) {
        const std::size_t start = offset;
        const bool whitespace = text::isWhiteSpaceScalar(text::decodeNext(s, offset));
        if (!whitespace) {
            inWord = true;
        } else if (inWord) {
            wordEnd = start;
            break;
        }
    }
    const std::string_view key = s.substr(0, wordEnd);
    return std::string(text::prefixGraphemes(key, kKeyCharacters));
}

void SuggestionDismissalMemory::record(std::uint64_t identityKey, std::string_view preceding, std::string_view trailing,
                                       std::string_view target, double now) {
    if (target.empty()) return;
    std::erase_if(entries_, [now](const Entry& e) { return !(e.expiresAt > now); });
    Entry entry;
    entry.identityKey = identityKey;
    entry.preceding = std::string(text::suffixGraphemes(preceding, kPrecedingCharacters));
    entry.trailing = std::string(text::prefixGraphemes(trailing, kTrailingCharacters));
    entry.target = entry.preceding + normalizedKey(target);
    entry.expiresAt = now + kLifetimeSeconds;
    entries_.push_back(std::move(entry));
    if (entries_.size() > kCapacity) entries_.erase(entries_.begin(), entries_.end() - kCapacity);
}

bool SuggestionDismissalMemory::suppresses(std::uint64_t identityKey, std::string_view preceding,
                                           std::string_view trailing, std::string_view target, double now) const {
    if (entries_.empty()) return false;
    const std::string_view currentTrailing = text::prefixGraphemes(trailing, kTrailingCharacters);
    const std::string candidateKey = normalizedKey(target);
    for (const Entry& entry : entries_) {
        if (!(entry.expiresAt > now) || entry.identityKey != identityKey) continue;
        if (entry.trailing != currentTrailing) continue;
        // The last occurrence of the remembered text before the caret; it
        // must start on a character boundary.
        std::size_t anchor = preceding.rfind(entry.preceding);
        while (anchor != std::string_view::npos && !text::isGraphemeBoundary(preceding, anchor)) {
            anchor = anchor == 0 ? std::string_view::npos : preceding.rfind(entry.preceding, anchor - 1);
        }
        if (anchor == std::string_view::npos) continue;
        const std::string_view typedSince = preceding.substr(anchor + entry.preceding.size());
        if (text::graphemeCount(typedSince) > kAllowedTypedCharacters) continue;
        const std::string_view k = preceding.substr(anchor);
        if (!std::string_view(entry.target).starts_with(k)) continue;
        std::string c(k);
        c += candidateKey;
        if (std::string_view(c).starts_with(entry.target) || std::string_view(entry.target).starts_with(c)) return true;
    }
    return false;
}

}  // namespace dravel
