#include "Dravel/writing/ui/InlinePreviewPanelController.h"

#include "Dravel/writing/ui/WritingPanelPlacement.h"
#include "Platform/ui/ViewHost.h"

#include <algorithm>

namespace dravel {

namespace ui = platform::ui;

InlinePreviewPanelController::InlinePreviewPanelController(ui::UIRuntime& runtime,
                                                           ui::MouseEventMonitors& mouseMonitors,
                                                           std::function<std::vector<DisplayScreen>()> screens)
    : runtime_(runtime), mouseMonitors_(mouseMonitors), screens_(std::move(screens)) {}

InlinePreviewPanelController::~InlinePreviewPanelController() {
    lifetime_.invalidate();
    if (clickAwayMonitor_) clickAwayMonitor_->stop();
    panel_.reset();
}

NonActivatingPanel& InlinePreviewPanelController::ensurePanel() {
    if (!panel_) {
        panel_ = WritingPanelPlacement::makePanel(runtime_, Rect(0, 0, 120, 30));
        const platform::LifetimeHandle alive = lifetime_.handle();
        panel_->setContent(InlinePreviewView(model_, [this, alive] {
            if (alive.isAlive() && onClick) onClick();
        }));
    }
    return *panel_;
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
    const Rect visible = WritingPanelPlacement::visibleFrame(screens_ ? screens_() : std::vector<DisplayScreen>{},
                                                             caretRect);
    panel.setFrame(WritingPanelPlacement::integral(WritingPanelPlacement::anchoredPanelFrame(caretRect, size, visible)));
    panel.orderFrontRegardless();
    if (!clickAwayMonitor_) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        clickAwayMonitor_ = std::make_unique<ClickAwayMonitor>(mouseMonitors_, panel_, [this, alive] {
            if (alive.isAlive() && onClickOutside) onClickOutside();
        });
    }
}

void InlinePreviewPanelController::hide() {
    if (!clickAwayMonitor_) return;
    clickAwayMonitor_->stop();
    clickAwayMonitor_.reset();
    if (panel_) panel_->orderOut();
}

}  // namespace dravel
