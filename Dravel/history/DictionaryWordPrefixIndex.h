#pragma once

// The word-prefix index of one language: the usable words of a frequency
// dictionary text ("word count" lines), sorted so that the words starting
// with a prefix are found by binary search. Immutable once built; safe to
// read from any thread.

#include "Dravel/history/HistoryInterfaces.h"
#include "Platform/runloop/Cancellation.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class DictionaryWordPrefixIndex final : public WordPrefixIndex {
public:
    static constexpr std::size_t kMinimumFragmentLength = 3;
    static constexpr std::size_t kMaximumMatchingWords = 512;
    static constexpr std::size_t kMaximumCandidates = 2;
    static constexpr std::size_t kPrecedingContextLength = 4000;
    static constexpr std::size_t kTrailingContextLength = 2000;
    static constexpr std::size_t kExtraContextLength = 1300;
    static constexpr double kDominance = 4.0;

    // `locale`: an ICU locale identifier ("en", "tr"), used to lower-case
    // prefixes; none for the locale-independent mapping. The build stops
    // early once `cancellation` is cancelled (checked every 256 words),
    // leaving an incomplete index that its builder discards.
    DictionaryWordPrefixIndex(std::string_view dictionaryText, std::optional<std::string> locale,
                              const platform::CancellationToken& cancellation = platform::CancellationToken::none());

    const std::vector<Candidate>& words() const { return words_; }
    const std::optional<std::string>& locale() const { return locale_; }

    std::vector<Candidate> candidates(std::string_view prefix) const override;
    std::set<std::string> contextWords(std::string_view precedingText, std::string_view trailingText,
                                       std::string_view extraText) const override {
        return gatherContextWords(precedingText, trailingText, extraText);
    }
    std::optional<std::string> bestCompletion(std::string_view fragment, const std::set<std::string>& contextWords,
                                              const std::vector<Candidate>& candidates,
                                              std::optional<std::string> locale = std::nullopt) const override {
        return completion(fragment, contextWords, candidates, locale);
    }

    // The companion operations, which need no index.
    static std::set<std::string> gatherContextWords(std::string_view precedingText, std::string_view trailingText,
                                                    std::string_view extraText);
    static std::optional<std::string> completion(std::string_view fragment, const std::set<std::string>& contextWords,
                                                 const std::vector<Candidate>& candidates,
                                                 const std::optional<std::string>& locale);

private:
    std::vector<Candidate> words_;
    std::vector<std::string> keys_;  // the words in NFC, the sort order
    std::optional<std::string> locale_;
};

}  // namespace dravel
