#include "Dravel/session/SuggestionStreamingState.h"

#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

namespace dravel {

bool SuggestionStreamingState::canExtendRendered(std::string_view displayText) const {
    if (displayText.empty()) return false;
    if (!renderedText || renderedText->empty()) return true;
    return platform::text::graphemeCount(displayText) > platform::text::graphemeCount(*renderedText) &&
           suggestion_text::hasTextPrefix(displayText, *renderedText);
}

void SuggestionStreamingState::beginWork() {
    isFinalized = false;
    renderedText.reset();
    pendingPartial.reset();
    spellingAssessments.clear();
}

bool SuggestionStreamingState::offerPartial(SuggestionResult result, std::uint64_t workID, std::uint64_t currentWorkID) {
    if (workID != currentWorkID || isFinalized) return false;
    pendingPartial = PendingPartial{std::move(result), workID};
    if (isDrainScheduled) return false;
    isDrainScheduled = true;
    return true;
}

std::optional<SuggestionStreamingState::PendingPartial> SuggestionStreamingState::takeForDrain() {
    isDrainScheduled = false;
    std::optional<PendingPartial> taken = std::move(pendingPartial);
    pendingPartial.reset();
    return taken;
}

void SuggestionStreamingState::finalize() {
    isFinalized = true;
    pendingPartial.reset();
}

void SuggestionStreamingState::clear() {
    isFinalized = true;
    pendingPartial.reset();
    renderedText.reset();
    spellingAssessments.clear();
}

}  // namespace dravel
