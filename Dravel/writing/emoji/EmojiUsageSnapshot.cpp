#include "Dravel/writing/emoji/EmojiUsageSnapshot.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

bool EmojiUsageSnapshot::isFavorite(std::string_view alias) const {
    return isFavoriteLowercased(platform::text::lowercased(alias));
}

bool EmojiUsageSnapshot::isFavoriteLowercased(std::string_view lowerAlias) const {
    if (auto it = frequency.find(lowerAlias); it != frequency.end() && it->second > 1) return true;
    return std::ranges::find(recentAliases, lowerAlias) != recentAliases.end();
}

}  // namespace dravel
