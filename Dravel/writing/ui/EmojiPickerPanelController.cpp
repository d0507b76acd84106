#include "Dravel/writing/ui/EmojiPickerPanelController.h"

#include "Dravel/writing/ui/WritingPanelPlacement.h"
#include "Platform/ui/ViewHost.h"

namespace dravel {

namespace ui = platform::ui;

EmojiPickerPanelController::EmojiPickerPanelController(ui::UIRuntime& runtime, ui::MouseEventMonitors& mouseMonitors,
                                                       std::function<std::vector<DisplayScreen>()> screens)
    : panel_(runtime, mouseMonitors, std::move(screens), Rect(0, 0, 132, WritingPanelPlacement::emojiRibbonHeight)) {}

EmojiPickerPanelController::~EmojiPickerPanelController() { lifetime_.invalidate(); }

NonActivatingPanel& EmojiPickerPanelController::ensurePanel() {
    return panel_.ensure([this](NonActivatingPanel& panel) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        panel.setContent(EmojiPickerView(model_, [this, alive](int index) {
            if (alive.isAlive() && onSelectIndex) onSelectIndex(index);
        }));
    });
}

void EmojiPickerPanelController::show(const std::string& query, const std::vector<EmojiMatch>& matches,
                                      int selectedIndex, const platform::Rect& caretRect) {
    model_.query.set(query);
    model_.matches.set(matches);
    model_.selectedIndex.set(selectedIndex);
    NonActivatingPanel& panel = ensurePanel();
    if (panel.host()) panel.host()->flush();
    const platform::Size size{WritingPanelPlacement::emojiRibbonWidth(matches.size()),
                              WritingPanelPlacement::emojiRibbonHeight};
    panel_.present(caretRect, size, [this] {
        if (onClickOutside) onClickOutside();
    });
}

void EmojiPickerPanelController::updateSelection(int index) {
    model_.selectedIndex.set(index);
    if (auto* panel = panel_.panel(); panel && panel->host()) panel->host()->flush();
}

void EmojiPickerPanelController::hide() { panel_.hide(); }

}  // namespace dravel
