#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Every token piece of the loaded vocabulary, sorted by bytes, searchable by prefix.
class TokenHealingVocabulary {
public:
    struct Entry {
        std::int32_t token = 0;
        std::string piece;
        bool hasNewline = false;
    };

    // Drops empty pieces, marks line breaks, sorts by piece and replaces the list.
    void reset(std::vector<Entry> entries);
    void clear();
    // Tokens whose piece starts with the whole prefix; when there are none and
    // the prefix is longer than 1 byte, the tokens whose piece is exactly one of
    // its proper leading parts, shortest first. Line-break pieces are skipped
    // when `singleLine` is set.
    std::vector<std::int32_t> matchingTokens(std::string_view prefix, bool singleLine) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry>::const_iterator lowerBound(std::string_view piece) const;

    std::vector<Entry> entries_;
};

}  // namespace dravel
