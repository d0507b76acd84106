#include "Dravel/writing/ui/CaretAnchoredPanel.h"

#include "Dravel/writing/ui/WritingPanelPlacement.h"

namespace dravel {

CaretAnchoredPanel::CaretAnchoredPanel(platform::ui::UIRuntime& runtime, platform::ui::MouseEventMonitors& mouseMonitors,
                                       std::function<std::vector<DisplayScreen>()> screens, Rect initialFrame)
    : runtime_(runtime), mouseMonitors_(mouseMonitors), screens_(std::move(screens)), initialFrame_(initialFrame) {}

CaretAnchoredPanel::~CaretAnchoredPanel() {
    lifetime_.invalidate();
    if (clickAwayMonitor_) clickAwayMonitor_->stop();
    panel_.reset();
}

NonActivatingPanel& CaretAnchoredPanel::ensure(const std::function<void(NonActivatingPanel&)>& makeContent) {
    if (!panel_) {
        panel_ = WritingPanelPlacement::makePanel(runtime_, initialFrame_);
        makeContent(*panel_);
    }
    return *panel_;
}

void CaretAnchoredPanel::present(const platform::Rect& caretRect, platform::Size size,
                                 std::function<void()> onClickOutside) {
    if (!panel_) return;
    const Rect visible = WritingPanelPlacement::visibleFrame(screens_ ? screens_() : std::vector<DisplayScreen>{},
                                                             caretRect);
    panel_->setFrame(WritingPanelPlacement::integral(WritingPanelPlacement::anchoredPanelFrame(caretRect, size, visible)));
    panel_->orderFrontRegardless();
    if (!clickAwayMonitor_) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        clickAwayMonitor_ = std::make_unique<ClickAwayMonitor>(
            mouseMonitors_, panel_, [alive, onClickOutside = std::move(onClickOutside)] {
                if (alive.isAlive() && onClickOutside) onClickOutside();
            });
    }
}

void CaretAnchoredPanel::hide() {
    if (!clickAwayMonitor_) return;
    clickAwayMonitor_->stop();
    clickAwayMonitor_.reset();
    if (panel_) panel_->orderOut();
}

}  // namespace dravel
