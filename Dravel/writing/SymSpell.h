#pragma once

// The symmetric-delete spelling index of one dictionary: every word files
// the strings made by deleting up to `maxDictionaryEditDistance` characters
// from its first `prefixLength` characters, keyed by a 64-bit hash; a lookup
// generates the deletes of its input the same way and verifies the words it
// reaches with a bounded edit distance. Lengths and deletions count
// user-perceived characters. Built once, then only read (from any thread).
//
// The delete buckets are kept flat: the filed (hash, word index) pairs,
// sorted by hash and then by word index (which is the order the words were
// added), with the distinct hashes and where each one's indices start beside
// them. A node-based map of small lists would hold several times as much for
// a dictionary of a hundred thousand words. Words added since the last
// `load` wait in a short list that a lookup also reads, until they are
// folded in.

#include "Platform/runloop/Cancellation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dravel {

struct SymSpellSuggestion {
    std::string term;
    std::int64_t distance = 0;
    std::int64_t count = 0;
    friend bool operator==(const SymSpellSuggestion&, const SymSpellSuggestion&) = default;
};

class SymSpell {
public:
    SymSpell(std::int64_t maxDictionaryEditDistance, std::int64_t prefixLength);

    std::int64_t maxDictionaryEditDistance() const { return maxDictionaryEditDistance_; }
    std::int64_t prefixLength() const { return prefixLength_; }
    std::int64_t maxDictionaryWordLength() const { return maxDictionaryWordLength_; }
    const std::unordered_map<std::string, std::int64_t>& words() const { return words_; }
    const std::vector<std::string>& wordsList() const { return wordsList_; }
    // The word indices filed under a delete hash, in the order the words
    // were added.
    std::vector<std::int32_t> deleteBucket(std::int64_t hash) const;

    // Adds every "word count" line (fields split at spaces and tabs) whose
    // count is a signed 64-bit integer; other lines are skipped. Stops early,
    // answering false, once `cancellation` is cancelled (checked every 256
    // lines).
    bool load(std::string_view dictionaryText,
              const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Ignores a count of 0 or less and a word already present.
    void addWord(std::string_view word, std::int64_t count);
    // Suggestions within the maximum (none: the index's own; larger values
    // are lowered to it), by distance, then by descending count, then in the
    // order found.
    std::vector<SymSpellSuggestion> lookup(std::string_view input,
                                           std::optional<std::int64_t> maxEditDistance = std::nullopt) const;

    // The delete strings filed for a word.
    std::unordered_set<std::string> deleteVariants(std::string_view word) const;
    // 64-bit FNV-1a over the UTF-8 bytes, as a signed key.
    static std::int64_t deleteHash(std::string_view text);
    // Optimal string alignment distance in characters, -1 when over `limit`.
    static std::int64_t editDistance(std::string_view source, std::string_view target, std::int64_t limit);

private:
    struct FiledDelete {
        std::int64_t hash;
        std::int32_t wordIndex;
        friend auto operator<=>(const FiledDelete&, const FiledDelete&) = default;
    };

    void collectDeletes(const std::string& text, std::int64_t distance, std::unordered_set<std::string>& into) const;
    // Folds the waiting pairs into the sorted buckets.
    void foldWaitingDeletes();
    template <class Visit>
    void forEachFiledWord(std::int64_t hash, Visit visit) const;

    std::int64_t maxDictionaryEditDistance_;
    std::int64_t prefixLength_;
    std::unordered_map<std::string, std::int64_t> words_;
    std::vector<std::string> wordsList_;
    std::vector<std::int32_t> wordLengths_;  // characters, by word index
    std::vector<std::int64_t> deleteHashes_;      // distinct, ascending
    std::vector<std::uint32_t> deleteStarts_;     // into deleteWordIndices_, one past the last hash too
    std::vector<std::int32_t> deleteWordIndices_;
    std::vector<FiledDelete> waitingDeletes_;     // filed since the last fold, in the order filed
    std::int64_t maxDictionaryWordLength_ = 0;
};

}  // namespace dravel
