#pragma once

// Which emoji the user has picked: a most-recent-first list of aliases (at
// most 50) and a use count per alias (pruned to 200 past 300), kept in the
// user defaults under "dravelEmojiUsage" as one JSON object
// {"recents": [...], "frequency": {alias: count}} stored as data. Main
// thread only.

#include "Dravel/writing/emoji/EmojiUsageSnapshot.h"
#include "Platform/defaults/UserDefaults.h"

namespace dravel {

class EmojiUsageStore {
public:
    static constexpr std::string_view defaultsKey = "dravelEmojiUsage";
    static constexpr std::size_t maxRecents = 50;
    static constexpr std::size_t pruneAbove = 300;
    static constexpr std::size_t pruneTo = 200;

    // Loads the stored history as it is stored; a missing or malformed value
    // gives an empty history. Writes nothing.
    explicit EmojiUsageStore(platform::UserDefaults& defaults);

    EmojiUsageSnapshot snapshot() const;
    // Records the committed emoji's alias (lower-cased, spaces and tabs
    // trimmed; an empty alias is ignored) and stores the history.
    void recordUse(std::string_view alias);
    // Empties the history and removes the stored value.
    void clearHistory();

private:
    void pruneFrequency();
    void persist() const;

    platform::UserDefaults& defaults_;
    std::vector<std::string> recents_;
    std::map<std::string, std::int64_t, std::less<>> frequency_;
};

}  // namespace dravel
