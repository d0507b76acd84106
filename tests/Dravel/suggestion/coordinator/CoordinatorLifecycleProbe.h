#pragma once

// Reaches the coordinator state that acceptance and result delivery write in
// production, so the scheduling, gating, focus and screen-context tests can
// start from it.

#include "Dravel/suggestion/SuggestionCoordinator.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dravel {

struct SuggestionCoordinatorLifecycleProbe {
    static EngineLatencyTracker& engineLatency(SuggestionCoordinator& c) { return c.scheduler_.engineLatency(); }
    static std::optional<double>& lastAcceptanceAt(SuggestionCoordinator& c) { return c.acceptance_.lastAcceptanceAt_; }
    static SuggestionAnchorCache& anchorCache(SuggestionCoordinator& c) { return c.suggestionAnchorCache_; }
    static std::optional<SuggestionCoordinator::ClipboardPrefaceMemo>& clipboardMemo(SuggestionCoordinator& c) {
        return c.clipboardPrefaceMemo_;
    }
    static void setPhase(SuggestionCoordinator& c, SuggestionPipelinePhase phase) { c.state_ = std::move(phase); }
    static bool hasDeferredRetirement(const SuggestionCoordinator& c) {
        return c.deferredScreenContextRetirement_.isActive();
    }
    static double uptimeSeconds(const SuggestionCoordinator& c) { return c.uptimeSeconds(); }
};

namespace testing {

using Probe = SuggestionCoordinatorLifecycleProbe;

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
