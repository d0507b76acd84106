#include "Dravel/onboarding/DemoTypingTimeline.h"

namespace dravel {

std::vector<DemoTypingTimeline::Step> DemoTypingTimeline::steps(int characterCount) const {
    std::vector<Step> out;
    const int n = characterCount > 0 ? characterCount : 0;
    out.reserve(static_cast<std::size_t>(n) + 4);
    out.push_back({DemoTypingPhase::typing(0), std::nullopt, emptyHoldMilliseconds});
    for (int c = 1; c < n; ++c) out.push_back({DemoTypingPhase::typing(c), std::nullopt, perCharacterMilliseconds});
    if (n >= 1)
        out.push_back({DemoTypingPhase::typing(n), std::nullopt, perCharacterMilliseconds + pauseBeforeOfferMilliseconds});
    out.push_back({DemoTypingPhase::offered(), offerAnimationDuration, offerHoldMilliseconds});
    out.push_back({DemoTypingPhase::accepted(), acceptAnimationDuration, acceptedHoldMilliseconds});
    out.push_back({DemoTypingPhase::typing(0), resetAnimationDuration, resetHoldMilliseconds});
    return out;
}

std::uint64_t DemoTypingTimeline::cycleMilliseconds(int characterCount) const {
    std::uint64_t total = 0;
    for (const auto& step : steps(characterCount)) total += step.holdMilliseconds;
    return total;
}

}  // namespace dravel
