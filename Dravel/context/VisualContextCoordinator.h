#pragma once

// The screen-context coordinator as far as it is built today: it captures
// nothing, stays idle and holds no excerpt, so every request goes out
// without screen context. Stopping reports the idle state.

#include "Dravel/context/ContextInterfaces.h"

namespace dravel {

class VisualContextCoordinator final : public VisualContextCoordinating {
public:
    VisualContextStatus status() const override { return VisualContextStatus::idle(); }
    std::optional<std::string> readyExcerptText() const override { return std::nullopt; }

    void update(const FocusedInputSnapshot& input, const VisualContextConfiguration& configuration) override;
    void stop() override;
    std::optional<std::string> excerptText(const FocusedInputContext& context) override;
};

}  // namespace dravel
