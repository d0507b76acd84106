#pragma once

// A copy of the emoji usage history: recent aliases (most recent first) and
// use counts per alias.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct EmojiUsageSnapshot {
    std::vector<std::string> recentAliases;
    std::map<std::string, std::int64_t, std::less<>> frequency;

    // Used more than once, or (failing that) among the recent aliases; the
    // alias is lower-cased first, not trimmed.
    bool isFavorite(std::string_view alias) const;
    // The same for an alias that is lower-case already.
    bool isFavoriteLowercased(std::string_view lowerAlias) const;

    friend bool operator==(const EmojiUsageSnapshot&, const EmojiUsageSnapshot&) = default;
};

}  // namespace dravel
