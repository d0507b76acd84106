#pragma once

// A running generation kept alive while the user types ahead of it: the
// request's context, what was typed since, and what the engine has produced.

#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/runloop/Clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace dravel {

struct TypingPredictionCandidate {
    struct Answer {
        enum class Kind { pending, partial, complete };
        Kind kind = Kind::pending;
        SuggestionResult result;  // for `partial` and `complete`

        static Answer pending() { return {}; }
        static Answer partial(SuggestionResult result) { return {Kind::partial, std::move(result)}; }
        static Answer complete(SuggestionResult result) { return {Kind::complete, std::move(result)}; }
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    static constexpr std::size_t typedAheadLimit = 64;  // characters
    // How long the answer may stay behind the typing, from `behindSince`.
    static constexpr platform::Duration behindBudget = std::chrono::milliseconds(150);
    // How long the host may take to publish the typing, from `lastInputAt`.
    static constexpr platform::Duration publicationBudget = std::chrono::milliseconds(400);

    FocusedInputContext context;
    bool requiresInitialPrediction = false;
    std::string typedText;
    Answer answer;
    std::optional<platform::MonotonicTime> lastInputAt;
    std::optional<platform::MonotonicTime> behindSince;

    TypingPredictionCandidate(FocusedInputContext context, bool requiresInitialPrediction)
        : context(std::move(context)), requiresInitialPrediction(requiresInitialPrediction) {}

    bool matches(const FocusedInputSnapshot& snapshot) const;
    // Whether the prediction survives a change of field to `with`: the same
    // text around the caret, or exactly the typed text published after it.
    bool carriesOverTo(const FocusedInputSnapshot& with) const;
    bool isFullyPublished(const FocusedInputSnapshot& in) const;
    bool isHostBehind(const std::optional<FocusedInputSnapshot>& snapshot) const;
    std::optional<platform::MonotonicTime> deadline(const FocusedInputSnapshot& snapshot) const;
    bool appendTypedText(const std::string& text, const FocusedInputSnapshot& snapshot, platform::MonotonicTime now);
    bool absorb(const SuggestionResult& result, bool isFinal);
    std::optional<SuggestionResult> rebasedResult(const SuggestionResult& result, const FocusedInputSnapshot& snapshot,
                                                  std::uint64_t generation) const;

    friend bool operator==(const TypingPredictionCandidate&, const TypingPredictionCandidate&) = default;
};

}  // namespace dravel
