#include "Dravel/writing/ui/EmojiPickerPanelController.h"

#include "Dravel/writing/ui/WritingPanelPlacement.h"
#include "Platform/ui/ViewHost.h"

namespace dravel {

namespace ui = platform::ui;

EmojiPickerPanelController::EmojiPickerPanelController(ui::UIRuntime& runtime, ui::MouseEventMonitors& mouseMonitors,
                                                       std::function<std::vector<DisplayScreen>()> screens)
    : runtime_(runtime), mouseMonitors_(mouseMonitors), screens_(std::move(screens)) {}

EmojiPickerPanelController::~EmojiPickerPanelController() {
    lifetime_.invalidate();
    if (clickAwayMonitor_) clickAwayMonitor_->stop();
    panel_.reset();
}

NonActivatingPanel& EmojiPickerPanelController::ensurePanel() {
    if (!panel_) {
        panel_ = WritingPanelPlacement::makePanel(runtime_, Rect(0, 0, 132, WritingPanelPlacement::emojiRibbonHeight));
        const platform::LifetimeHandle alive = lifetime_.handle();
        panel_->setContent(EmojiPickerView(model_, [this, alive](int index) {
            if (alive.isAlive() && onSelectIndex) onSelectIndex(index);
        }));
    }
    return *panel_;
}

void EmojiPickerPanelController::show(const std::string& query, const std::vector<EmojiMatch>& matches,
                                      int selectedIndex, const platform::Rect& caretRect) {
    model_.query.set(query);
    model_.matches.set(matches);
    model_.selectedIndex.set(selectedIndex);
    const platform::Size size{WritingPanelPlacement::emojiRibbonWidth(matches.size()),
                              WritingPanelPlacement::emojiRibbonHeight};
    const Rect visible = WritingPanelPlacement::visibleFrame(screens_ ? screens_() : std::vector<DisplayScreen>{},
                                                             caretRect);
    const Rect frame = WritingPanelPlacement::anchoredPanelFrame(caretRect, size, visible);
    NonActivatingPanel& panel = ensurePanel();
    panel.setFrame(WritingPanelPlacement::integral(frame));
    if (panel.host()) panel.host()->flush();
    panel.orderFrontRegardless();
    if (!clickAwayMonitor_) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        clickAwayMonitor_ = std::make_unique<ClickAwayMonitor>(mouseMonitors_, panel_, [this, alive] {
            if (alive.isAlive() && onClickOutside) onClickOutside();
        });
    }
}

void EmojiPickerPanelController::updateSelection(int index) {
    model_.selectedIndex.set(index);
    if (panel_ && panel_->host()) panel_->host()->flush();
}

void EmojiPickerPanelController::hide() {
    if (!clickAwayMonitor_) return;
    clickAwayMonitor_->stop();
    clickAwayMonitor_.reset();
    if (panel_) panel_->orderOut();
}

}  // namespace dravel
