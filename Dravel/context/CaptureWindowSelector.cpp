#include "Dravel/context/CaptureWindowSelector.h"

#include <limits>
#include <utility>

namespace dravel {

std::optional<CaptureWindowSelector::Candidate> CaptureWindowSelector::frontmost(
    const std::vector<Candidate>& candidates, const std::unordered_map<std::uint32_t, std::int64_t>& positions) {
    if (candidates.empty()) return std::nullopt;
    if (positions.empty()) return candidates.front();
    const auto position = [&](const Candidate& c) {
        auto it = positions.find(c.id);
        return it == positions.end() ? std::numeric_limits<std::int64_t>::max() : it->second;
    };
    const Candidate* best = &candidates.front();
    for (const Candidate& c : candidates)
        if (position(c) < position(*best)) best = &c;
    return *best;
}

std::optional<std::uint32_t> CaptureWindowSelector::selectWindowID(const std::vector<Candidate>& candidates,
                                                                   const std::vector<std::uint32_t>& windowOrder,
                                                                   platform::Point focusPoint) {
    std::unordered_map<std::uint32_t, std::int64_t> positions;
    for (std::size_t i = 0; i < windowOrder.size(); ++i)
        positions.try_emplace(windowOrder[i], static_cast<std::int64_t>(i));
    std::vector<Candidate> holding;
    std::vector<Candidate> active;
    for (const Candidate& c : candidates) {
        if (c.frame.contains(focusPoint)) holding.push_back(c);
        if (c.isActive) active.push_back(c);
    }
    for (const std::vector<Candidate>* list : {&std::as_const(holding), &std::as_const(active), &candidates}) {
        if (auto chosen = frontmost(*list, positions)) return chosen->id;
    }
    return std::nullopt;
}

}  // namespace dravel
