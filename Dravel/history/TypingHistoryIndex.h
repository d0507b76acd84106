#pragma once

// An inverted index over the typed text of the history's records: a
// document's score is the sum of the weights of the distinct query terms it
// holds, raised for the same application and the same web domain; documents
// reaching the minimum score yield the run of neighbouring sentences that
// matches the query best, within a character budget. Immutable once built;
// safe to read from any thread.

#include "Dravel/history/TypingHistoryRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dravel {

struct TypingHistoryQuery {
    std::string text;
    std::string bundleIdentifier;
    std::optional<std::string> domain;
    std::string currentFieldText;
    friend bool operator==(const TypingHistoryQuery&, const TypingHistoryQuery&) = default;
};

class TypingHistoryIndex {
public:
    struct Candidate {
        std::string documentText;
        std::string passage;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    static constexpr std::size_t kMinimumDocumentCharacters = 40;
    static constexpr double kMinimumScore = 6.0;
    static constexpr double kSameApplicationBoost = 1.3;
    static constexpr double kSameDomainBoost = 1.6;

    TypingHistoryIndex() = default;
    explicit TypingHistoryIndex(std::span<const TypingHistoryRecord> records);

    std::vector<Candidate> search(const TypingHistoryQuery& query, int limit, int maxPassageCharacters) const;

    // The passages to show, without repeats, in candidate order; skips
    // documents the field already holds.
    static std::vector<std::string> passages(const std::vector<Candidate>& candidates, std::string_view excluding,
                                             int limit);
    // Lower-cased runs of letters and digits of 2 characters or more, without
    // stop words, in text order.
    static std::vector<std::string> tokens(std::string_view text);
    static const std::unordered_set<std::string>& stopWords();

    std::size_t documentCount() const { return documents_.size(); }
    // The weight of a term; none for a term of no document.
    std::optional<double> inverseDocumentFrequency(const std::string& term) const;

private:
    struct Document {
        std::string bundleIdentifier;
        std::optional<std::string> domain;
        std::string text;
    };

    static std::vector<std::string> sentences(std::string_view text);
    static std::string passage(std::string_view text, const std::unordered_set<std::string>& terms,
                               int maxCharacters);

    std::vector<Document> documents_;
    std::unordered_map<std::string, std::vector<std::int32_t>> postings_;
    std::unordered_map<std::string, double> inverseDocumentFrequency_;
};

}  // namespace dravel
