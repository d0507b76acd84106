#pragma once

#include "Dravel/focus/FocusRecords.h"

#include <vector>

namespace dravel {

struct FocusCapabilityCandidateEvaluation {
    std::vector<FocusCapabilityRequirement> missingCapabilities;
    long score = 0;
    friend bool operator==(const FocusCapabilityCandidateEvaluation&,
                           const FocusCapabilityCandidateEvaluation&) = default;
};

// The evidence of how well an element serves as a text target.
struct FocusCapabilityCandidate {
    long editableHintScore = 0;  // below 100
    bool hasStrongEditabilitySignal = false;
    bool isKnownReadOnlyRole = false;
    bool hasTextValue = false;
    bool hasSelectionRange = false;
    bool hasCaretBounds = false;

    // (4 − missing) × 100 + the hint score.
    FocusCapabilityCandidateEvaluation evaluate() const;
    friend bool operator==(const FocusCapabilityCandidate&, const FocusCapabilityCandidate&) = default;
};

}  // namespace dravel
