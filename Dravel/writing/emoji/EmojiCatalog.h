#pragma once

// The fixed list of emoji the picker searches ("emoji.json"), with
// lower-cased copies of every searchable word and an index from alias to
// entry. Immutable once built.

#include "Dravel/writing/emoji/EmojiEntry.h"
#include "Platform/log/Logger.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravel {

class EmojiCatalog {
public:
    struct IndexedEntry {
        EmojiEntry entry;
        std::vector<std::string> lowerAliases;
        std::vector<std::string> lowerKeywords;
        std::string lowerName;

        friend bool operator==(const IndexedEntry&, const IndexedEntry&) = default;
    };

    EmojiCatalog() = default;
    explicit EmojiCatalog(std::vector<EmojiEntry> entries);

    // Loads "emoji.json" from the resource folder, its "Emoji" subfolder or
    // "Resources/Emoji", the first hit winning. Never fails: a missing,
    // unreadable or malformed file gives the empty catalogue, logged.
    static EmojiCatalog bundled(const std::filesystem::path& resourceFolder,
                                const platform::Logger& logger = platform::Logger("com.dravel.app"));

    // The entries of an "emoji.json" text: a JSON array of objects that all
    // have "glyph", "name" (strings), "aliases" and "keywords" (arrays of
    // strings). The error's description on failure.
    static std::expected<std::vector<EmojiEntry>, std::string> decode(std::string_view json);

    const std::vector<IndexedEntry>& indexed() const { return indexed_; }
    // Lower-cased alias to catalogue index; the first entry with an alias
    // owns it.
    const std::unordered_map<std::string, std::size_t>& aliasIndex() const { return aliasIndex_; }
    const EmojiEntry* entryForAlias(std::string_view lowerAlias) const;

private:
    std::vector<IndexedEntry> indexed_;
    std::unordered_map<std::string, std::size_t> aliasIndex_;
};

}  // namespace dravel
