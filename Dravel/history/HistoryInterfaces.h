#pragma once

// What the suggestion coordinator uses of the typing history: earlier
// passages for a prompt, and the word-prefix index behind word completion
// at the seam.

#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct SuggestionRequest;

class SuggestionHistoryProviding {
public:
    virtual ~SuggestionHistoryProviding() = default;
    // Earlier passages of the user for the prompt; empty for the endpoint
    // engine, when history is kept out of prompts or no index exists.
    virtual std::vector<std::string> historyExamples(const FocusedInputContext& context,
                                                     SuggestionEngineKind allowHistory) = 0;
    // The user's habitual continuation of the phrase before the caret; none
    // for the endpoint engine, when history is not used, before the search
    // structures exist, or when text follows the caret on its line.
    virtual std::optional<std::string> phraseContinuation(const SuggestionRequest& request,
                                                          SuggestionEngineKind allowHistory) {
        (void)request;
        (void)allowHistory;
        return std::nullopt;
    }
};

class WordPrefixIndex {
public:
    struct Candidate {
        std::string word;
        std::int64_t frequency = 0;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    virtual ~WordPrefixIndex() = default;
    // The letter words of the local context: the last 4000 characters before
    // the caret (without the partial word at the caret), the first 2000
    // after it and 1300 characters of the extra text.
    virtual std::set<std::string> contextWords(std::string_view precedingText, std::string_view trailingText,
                                               std::string_view extraText) const = 0;
    // Dictionary words starting with the lower-cased prefix (3 characters
    // or more), with their frequencies; empty otherwise.
    virtual std::vector<Candidate> candidates(std::string_view prefix) const = 0;
    // The ending of the fragment from the single context word extending it,
    // else from a dominant dictionary candidate; in the fragment's case.
    virtual std::optional<std::string> bestCompletion(std::string_view fragment,
                                                      const std::set<std::string>& contextWords,
                                                      const std::vector<Candidate>& candidates,
                                                      std::optional<std::string> locale = std::nullopt) const = 0;
};

}  // namespace dravel
