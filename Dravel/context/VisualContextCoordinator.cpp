#include "Dravel/context/VisualContextCoordinator.h"

namespace dravel {

void VisualContextCoordinator::update(const FocusedInputSnapshot&, const VisualContextConfiguration&) {}

void VisualContextCoordinator::stop() {
    if (onStateChange) onStateChange(VisualContextStatus::idle(), std::nullopt);
}

std::optional<std::string> VisualContextCoordinator::excerptText(const FocusedInputContext&) { return std::nullopt; }

}  // namespace dravel
