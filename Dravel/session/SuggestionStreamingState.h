#pragma once

#include "Dravel/prompt/CompletionSeamGuard.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dravel {

// The coordinator's record of one streamed suggestion: the newest partial
// waiting to be shown, whether a drain is queued, what was rendered, whether
// the stream is finished, and the spelling verdicts of its words.
struct SuggestionStreamingState {
    struct PendingPartial {
        SuggestionResult result;
        std::uint64_t workID = 0;
        friend bool operator==(const PendingPartial&, const PendingPartial&) = default;
    };

    std::optional<PendingPartial> pendingPartial;
    bool isDrainScheduled = false;
    std::optional<std::string> renderedText;
    bool isFinalized = false;
    std::unordered_map<std::string, CompletionSeamGuard::SpellingAssessment> spellingAssessments;

    // True when `displayText` may replace the rendered text: not empty, and
    // either nothing is rendered or it continues the rendered text with more
    // characters.
    bool canExtendRendered(std::string_view displayText) const;

    // New work started.
    void beginWork();
    // A partial of work `workID` arrived while `currentWorkID` is current;
    // true when a drain must be queued (none was).
    bool offerPartial(SuggestionResult result, std::uint64_t workID, std::uint64_t currentWorkID);
    // The queued drain runs: the partial to present, if any.
    std::optional<PendingPartial> takeForDrain();
    // The final result arrived.
    void finalize();
    // The suggestion was cleared.
    void clear();
};

}  // namespace dravel
