#pragma once

// Chooses the earlier passages shown as examples for a request: the query
// changes only every 8 words (24 from 24 words on), the last search is
// cached, and the examples of one field stay stable while they remain among
// the best passages. Main thread only; owned by the store.

#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/history/TypingHistoryIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

class TypingHistoryExampleSelector {
public:
    static constexpr int kCandidateLimit = 6;
    static constexpr int kPassageBudget = 320;
    static constexpr int kExampleCount = 2;
    static constexpr int kPoolSize = 6;
    static constexpr std::size_t kMostQueryWords = 48;

    std::vector<std::string> examples(const TypingHistoryIndex& index, const FocusedInputContext& context);
    // Forgets the cached search and the examples shown last.
    void clear();

    // The query text: the counted words (in whole steps) and the window title.
    static std::string queryText(std::string_view precedingText, const std::optional<std::string>& windowTitle);
    static std::vector<std::string> rotateExamples(const std::vector<std::string>& previous,
                                                   const std::vector<std::string>& pool,
                                                   const std::vector<std::string>& fresh);
    // How many searches ran (a cache hit runs none).
    std::size_t searchCount() const { return searchCount_; }

private:
    struct Cache {
        std::string key;
        std::vector<TypingHistoryIndex::Candidate> candidates;
    };
    struct Shown {
        std::uint64_t fieldKey = 0;
        std::vector<std::string> examples;
    };
    std::optional<Cache> exampleCache_;
    std::optional<Shown> shownExamples_;
    std::size_t searchCount_ = 0;
};

}  // namespace dravel
