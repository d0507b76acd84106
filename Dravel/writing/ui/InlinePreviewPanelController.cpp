#include "Dravel/writing/ui/InlinePreviewPanelController.h"

#include "Platform/ui/ViewHost.h"

#include <algorithm>

namespace dravel {

namespace ui = platform::ui;

InlinePreviewPanelController::InlinePreviewPanelController(ui::UIRuntime& runtime,
                                                           ui::MouseEventMonitors& mouseMonitors,
                                                           std::function<std::vector<DisplayScreen>()> screens)
    : panel_(runtime, mouseMonitors, std::move(screens), Rect(0, 0, 120, 30)) {}

InlinePreviewPanelController::~InlinePreviewPanelController() { lifetime_.invalidate(); }

NonActivatingPanel& InlinePreviewPanelController::ensurePanel() {
    return panel_.ensure([this](NonActivatingPanel& panel) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        panel.setContent(InlinePreviewView(model_, [this, alive] {
            if (alive.isAlive() && onClick) onClick();
        }));
    });
}

void InlinePreviewPanelController::show(const std::string& previewText,
                                        const std::optional<std::string>& acceptKeyLabel,
                                        const platform::Rect& caretRect) {
    model_.previewText.set(previewText);
    model_.acceptKeyLabel.set(acceptKeyLabel);
    NonActivatingPanel& panel = ensurePanel();
    platform::Size fitting{};
    if (auto* host = panel.host()) {
        host->flush();
        fitting = host->layout(std::nullopt, std::nullopt);
    }
    const platform::Size size{std::max(minimumWidth, fitting.width), std::max(minimumHeight, fitting.height)};
    panel_.present(caretRect, size, [this] {
        if (onClickOutside) onClickOutside();
    });
}

void InlinePreviewPanelController::hide() { panel_.hide(); }

}  // namespace dravel
