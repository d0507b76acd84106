#pragma once

// The follow-up request prepared while a suggestion is on screen: the field
// when the plan was made (source), after the visible suggestion is accepted
// (target), and as the request sees it (target plus a joining space).

#include "Dravel/base/TextWidthMeasuring.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/focus/FocusedInputContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// True when the snapshot and the context (or another snapshot) describe the
// same field in the same session (a web field whose element identifier
// changed still matches by its frame rounded to whole points).
bool sessionsMatch(const FocusedInputSnapshot& snapshot, const FocusedInputSnapshot& context);

struct SuggestionContinuationPlan {
    static constexpr std::size_t kLongDocumentUTF16Units = 4096;

    FocusedInputSnapshot sourceSnapshot;
    FocusedInputSnapshot targetSnapshot;
    FocusedInputSnapshot requestSnapshot;
    std::string joiningSeparator;  // " " or empty

    SuggestionContinuationPlan(FocusedInputSnapshot source, FocusedInputSnapshot target);

    // The plan for accepting `acceptedText` in the field; absent for a secure
    // field, a selection, or a blank text.
    static std::optional<SuggestionContinuationPlan> make(std::string_view acceptedText,
                                                          const FocusedInputSnapshot& snapshot);

    // The fallback test for long documents: the live field continues the
    // reference state of the plan.
    bool isContinuation(const FocusedInputSnapshot& live, const FocusedInputSnapshot& reference) const;
    // True when the field shows the request state (the target plus the
    // joining space the user typed).
    bool applies(const FocusedInputSnapshot& live) const;
    // The continuation as it is shown after the target.
    std::string joinedContinuation(std::string_view continuation) const;
    // True when the field shows the target state.
    bool showsTarget(const FocusedInputSnapshot& live) const;

    friend bool operator==(const SuggestionContinuationPlan&, const SuggestionContinuationPlan&) = default;
};

// The coordinator's record of one prefetched continuation.
struct PreparedContinuation {
    struct Commitment {
        bool committed = false;
        bool targetPublished = false;  // only when committed
        static Commitment sourceVisible() { return {}; }
        static Commitment committedWith(bool targetPublished) { return {true, targetPublished}; }
        friend bool operator==(const Commitment& a, const Commitment& b) {
            return a.committed == b.committed && (!a.committed || a.targetPublished == b.targetPublished);
        }
    };
    struct Answer {
        bool isReady = false;
        std::string text;    // ready: joined continuation
        double latency = 0;  // ready: seconds
        static Answer running() { return {}; }
        static Answer ready(std::string text, double latency) { return {true, std::move(text), latency}; }
        friend bool operator==(const Answer& a, const Answer& b) {
            return a.isReady == b.isReady && (!a.isReady || (a.text == b.text && a.latency == b.latency));
        }
    };

    SuggestionContinuationPlan plan;
    ActiveSuggestionSession sourceSession;
    Commitment commitment;
    Answer answer;

    friend bool operator==(const PreparedContinuation&, const PreparedContinuation&) = default;
};

// Estimated width in points of a text drawn at the caret: characters times
// the observed character width, else the width in the field's font, else in
// the system font at 14 points (0 when nothing can be measured).
double estimatedTextWidth(std::string_view text, std::optional<double> observedCharWidth,
                          const std::optional<ResolvedFieldStyle>& style, const TextWidthMeasuring& measurer);

}  // namespace dravel
