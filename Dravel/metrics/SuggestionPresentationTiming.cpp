#include "Dravel/metrics/SuggestionMetricsInterfaces.h"

#include <cmath>

namespace dravel {

void SuggestionPresentationTiming::markInput(const FocusedInputIdentity& identity, std::string kind, double time) {
    if (!std::isfinite(time)) {
        pending.reset();
        return;
    }
    pending = PendingInput{identity, std::move(kind), time};
}

std::optional<std::pair<std::string, double>> SuggestionPresentationTiming::complete(
    const FocusedInputIdentity& identity, double now) {
    auto input = std::exchange(pending, std::nullopt);
    if (!input) return std::nullopt;
    if (input->identity != identity) return std::nullopt;
    if (!std::isfinite(now) || now < input->time) return std::nullopt;
    return std::pair{std::move(input->kind), (now - input->time) * 1000.0};
}

}  // namespace dravel
