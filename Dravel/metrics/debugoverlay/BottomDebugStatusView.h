#pragma once

// The status strip of the focus debug overlay: the visual-context
// pipeline's status and stages, and the latest focus-poll event. Also the
// stage pill it shows per stage.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/focus/FocusRecords.h"
#include "Platform/ui/Node.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

enum class VisualContextDebugStage { capture, ocr, inject };
enum class VisualContextStageDisplayState { pending, active, completed, blocked };

std::string title(VisualContextDebugStage stage);
const std::vector<VisualContextDebugStage>& allVisualContextDebugStages();

struct VisualContextStagePill {
    std::string title;
    VisualContextStageDisplayState state = VisualContextStageDisplayState::pending;
    platform::ui::Node body() const;
};

struct BottomDebugStatusView {
    VisualContextStatus visualContextStatus;
    std::optional<int> excerptCharacterCount;
    std::optional<FocusPollingEvent> pollEvent;
    double maxWidth = 620;

    static std::string statusLabel(const VisualContextStatus& status);
    static VisualContextStageDisplayState stageState(const VisualContextStatus& status, VisualContextDebugStage stage);
    static std::string stageSummary(const VisualContextStatus& status);

    platform::ui::Node body() const;
};

}  // namespace dravel
