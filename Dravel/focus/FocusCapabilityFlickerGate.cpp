#include "Dravel/focus/FocusCapabilityFlickerGate.h"

#include "Dravel/focus/FocusCapabilityCandidate.h"

namespace dravel {

std::optional<long> FocusCapabilityFlickerGate::absorbFlicker(const FocusSnapshot& snapshot) {
    switch (snapshot.capability.kind) {
    case FocusCapability::Kind::supported:
        if (snapshot.context)
            state = Armed{snapshot.context->elementIdentifier, 0};
        else
            state = Disarmed{};
        return std::nullopt;
    case FocusCapability::Kind::unsupported:
        state = Disarmed{};
        return std::nullopt;
    case FocusCapability::Kind::blocked:
        if (auto* armed = std::get_if<Armed>(&state);
            armed && snapshot.context && snapshot.context->elementIdentifier == armed->elementID &&
            armed->swallowedBlockedReads + 1 < 2) {
            armed->swallowedBlockedReads += 1;
            return armed->swallowedBlockedReads;
        }
        state = Disarmed{};
        return std::nullopt;
    }
    return std::nullopt;
}

FocusCapabilityCandidateEvaluation FocusCapabilityCandidate::evaluate() const {
    FocusCapabilityCandidateEvaluation out;
    if (!hasTextValue) out.missingCapabilities.push_back(FocusCapabilityRequirement::textValue);
    if (!hasSelectionRange) out.missingCapabilities.push_back(FocusCapabilityRequirement::selectionRange);
    if (!hasCaretBounds) out.missingCapabilities.push_back(FocusCapabilityRequirement::caretBounds);
    if (!(hasStrongEditabilitySignal && !isKnownReadOnlyRole))
        out.missingCapabilities.push_back(FocusCapabilityRequirement::editableTarget);
    out.score = (4 - static_cast<long>(out.missingCapabilities.size())) * 100 + editableHintScore;
    return out;
}

}  // namespace dravel
