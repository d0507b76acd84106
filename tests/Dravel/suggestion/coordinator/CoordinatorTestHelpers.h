#pragma once

// Helpers of the coordinator tests: stage records, counts and a session shown
// for a field.

#include "Dravel/suggestion/SuggestionCoordinator.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dravel {

namespace testing {

inline long countOf(const std::vector<std::string>& messages, const std::string& message) {
    return std::count(messages.begin(), messages.end(), message);
}

// The stage-log records of one stage.
inline std::vector<platform::LogRecord> stageRecords(std::string_view stage) {
    std::vector<platform::LogRecord> out;
    for (const auto& record : coordinatorLogs().records()) {
        for (const auto& [key, value] : record.metadata) {
            if (key == "stage" && value.description() == stage) out.push_back(record);
        }
    }
    return out;
}

inline std::string metadataValue(const platform::LogRecord& record, std::string_view key) {
    for (const auto& [k, value] : record.metadata)
        if (k == key) return value.description();
    return {};
}

// A session shown for the field, tracked as the overlay shows it.
inline ActiveSuggestionSession showSession(CoordinatorHarness& h, const FocusedInputSnapshot& input,
                                           const std::string& text) {
    const FocusedInputContext base = h.interactionState.contextBuffer().update(input);
    ActiveSuggestionSession session(base, text, std::nullopt, true, 0, 0.05, SuggestionKind::continuation());
    h.interactionState.track(session);
    SuggestionOverlayGeometry geometry;
    geometry.caretRect = input.caretRect;
    geometry.inputFrameRect = input.inputFrameRect;
    geometry.focusChangeSequence = input.focusChangeSequence;
    h.overlay.showSuggestion(text, geometry);
    return session;
}

}  // namespace testing
}  // namespace dravel
