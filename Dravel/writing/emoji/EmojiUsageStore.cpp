#include "Dravel/writing/emoji/EmojiUsageStore.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <set>

namespace dravel {

namespace text = platform::text;

EmojiUsageStore::EmojiUsageStore(platform::UserDefaults& defaults) : defaults_(defaults) {
    auto data = defaults_.data(defaultsKey);
    if (!data) return;
    try {
        auto document = nlohmann::json::parse(data->begin(), data->end());
        auto recents = document.at("recents").get<std::vector<std::string>>();
        const auto& counts = document.at("frequency");
        if (!counts.is_object()) return;
        std::map<std::string, std::int64_t, std::less<>> frequency;
        for (const auto& [alias, count] : counts.items()) {
            if (!count.is_number_integer()) return;
            frequency.emplace(alias, count.get<std::int64_t>());
        }
        recents_ = std::move(recents);
        frequency_ = std::move(frequency);
    } catch (const std::exception&) {
        // An unreadable history starts empty and is overwritten by the next use.
    }
}

EmojiUsageSnapshot EmojiUsageStore::snapshot() const { return EmojiUsageSnapshot{recents_, frequency_}; }

void EmojiUsageStore::recordUse(std::string_view alias) {
    std::string lowered = text::lowercased(alias);
    std::string key(text::trimming(lowered, text::CharacterSet::whitespaces));
    if (key.empty()) return;
    std::erase(recents_, key);
    recents_.insert(recents_.begin(), key);
    if (recents_.size() > maxRecents) recents_.resize(maxRecents);
    ++frequency_[key];
    pruneFrequency();
    persist();
}

void EmojiUsageStore::pruneFrequency() {
    if (frequency_.size() <= pruneAbove) return;
    std::set<std::string, std::less<>> protectedAliases(recents_.begin(), recents_.end());
    std::vector<std::pair<std::int64_t, std::string>> removable;
    for (const auto& [alias, count] : frequency_)
        if (!protectedAliases.contains(alias)) removable.emplace_back(count, alias);
    std::ranges::stable_sort(removable, {}, &std::pair<std::int64_t, std::string>::first);
    std::size_t keep = std::max(pruneTo, protectedAliases.size());
    std::size_t removeCount = std::min(frequency_.size() - std::min(keep, frequency_.size()), removable.size());
    for (std::size_t i = 0; i < removeCount; ++i) frequency_.erase(removable[i].second);
}

void EmojiUsageStore::persist() const {
    std::string encoded;
    try {
        encoded = nlohmann::json{{"recents", recents_}, {"frequency", frequency_}}.dump();
    } catch (const std::exception&) {
        return;  // text that is not UTF-8 cannot be encoded; the old value stays
    }
    defaults_.setData(defaultsKey, platform::DefaultsData(encoded.begin(), encoded.end()));
}

void EmojiUsageStore::clearHistory() {
    recents_.clear();
    frequency_.clear();
    defaults_.remove(defaultsKey);
}

}  // namespace dravel
