#pragma once

// What the suggestion coordinator records: the quality counters, and the
// time from an input to the suggestion it produced (debug mode).

#include "Dravel/engines/SuggestionMetricsRecording.h"
#include "Dravel/focus/FocusRecords.h"

#include <optional>
#include <string>
#include <utility>

namespace dravel {

class SuggestionQualityMetricsStoring : public SuggestionQualityMetricsRecording {
public:
    // Increments the shown counter; with a reason, takes one back from that
    // reason's suppression counter (removing it at zero).
    virtual void recordShown(const std::optional<std::string>& revokingSuppression) = 0;
    virtual void recordAccepted() = 0;
    // recordSuppressed(reason) and recordGenerated() come from the router's
    // interface.
};

struct SuggestionPresentationTiming {
    struct PendingInput {
        FocusedInputIdentity identity;
        std::string kind;
        double time = 0;  // seconds of system uptime
        friend bool operator==(const PendingInput&, const PendingInput&) = default;
    };
    std::optional<PendingInput> pending;

    // Remembers the input (replacing an earlier one); a time that is not
    // finite clears it instead.
    void markInput(const FocusedInputIdentity& identity, std::string kind, double time);

    // The pending input's kind and age in milliseconds when it belongs to
    // that field and is not later than now; clears the pending input.
    std::optional<std::pair<std::string, double>> complete(const FocusedInputIdentity& identity, double now);
};

}  // namespace dravel
