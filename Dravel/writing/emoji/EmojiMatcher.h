#pragma once

// Ranks the catalogue for the query typed after the picker's colon: by how
// well a word of the entry matches (alias before keyword and name, exact
// before prefix before substring; chat slang through a synonym table; a
// typo-tolerant pass when the list is short), then the user's favourites,
// shorter words, a built-in popularity order and catalogue order. Also gives
// the list shown before anything is typed.

#include "Dravel/writing/emoji/EmojiCatalog.h"
#include "Dravel/writing/emoji/EmojiUsageSnapshot.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dravel {

class EmojiMatcher {
public:
    // One ranked entry; the fields compare in this order, lower first.
    struct ScoredMatch {
        std::int64_t tier = 0;            // 0...5: how the query matched
        std::int64_t favoriteBucket = 1;  // 0 for the user's favourites
        std::int64_t tokenLength = 0;     // characters of the matching word; 0 for slang
        std::int64_t popularityRank = 0;  // position of the key in popularAliases(), else the largest value
        std::int64_t catalogIndex = 0;

        auto operator<=>(const ScoredMatch&) const = default;
    };

    struct SlangSynonyms {
        std::unordered_set<std::string_view> exact;
        std::unordered_set<std::string_view> prefix;  // never holds an exact synonym
    };
    struct SlangRow {
        std::string_view slang;
        std::vector<std::string_view> aliases;
    };

    explicit EmojiMatcher(std::shared_ptr<const EmojiCatalog> catalog);

    const EmojiCatalog& catalog() const { return *catalog_; }

    // At most `limit` matches, best first; empty for an empty query or a
    // limit below 1.
    std::vector<EmojiMatch> matches(std::string_view query, const EmojiUsageSnapshot& usage,
                                    std::int64_t limit) const;
    // The best `limit` scored entries of the query, sorted (the ranking
    // behind matches()).
    std::vector<ScoredMatch> scoredMatches(std::string_view query, const EmojiUsageSnapshot& usage,
                                           std::int64_t limit) const;
    // The list for the empty query: the recent aliases, then the first
    // 3 x limit popular aliases, as far as the catalogue has them.
    std::vector<EmojiMatch> defaultMatches(const std::vector<std::string>& recentAliases, std::int64_t limit) const;

    // The query lower-cased and trimmed of spaces and tabs (not line breaks).
    static std::string normalizedQuery(std::string_view query);
    static SlangSynonyms slangSynonyms(std::string_view query);

    static const std::vector<SlangRow>& slangTable();
    static const std::vector<std::string_view>& popularAliases();
    static const std::unordered_map<std::string_view, std::int64_t>& popularityRanks();

    // Whether `word` is a typo-tolerant match of `query` (both lower-case).
    static bool fuzzyMatches(std::string_view word, std::string_view query);

private:
    // The length in characters of every word of an entry, counted once.
    struct WordLengths {
        std::vector<std::int64_t> aliases;
        std::vector<std::int64_t> keywords;
        std::int64_t name = 0;
    };

    std::shared_ptr<const EmojiCatalog> catalog_;
    std::vector<WordLengths> lengths_;  // by catalogue index
};

}  // namespace dravel
