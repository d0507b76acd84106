#include "Dravel/app/menubar/MenuBarStatusItem.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"

#include <algorithm>

namespace dravel {

using namespace platform::ui;

namespace {
std::vector<MenuBarStatusItem*>& liveItems() {
    static std::vector<MenuBarStatusItem*> items;  // main thread only
    return items;
}
}  // namespace

MenuBarStatusItem::MenuBarStatusItem(UIRuntime& runtime, Node label, std::function<void()> onClick)
    : onClick_(std::move(onClick)) {
    const Rect screen = runtime.windows().screenFrame();
    WindowConfig config;
    config.title = "Dravel Status Item";
    config.style = WindowStyle::borderless | WindowStyle::nonactivatingPanel;
    config.contentRect = Rect(screen.maxX() - 200, screen.maxY() - menuBarHeight, 60, menuBarHeight);
    config.level = WindowLevel::statusBar;
    config.isPanel = true;
    config.canBecomeKey = false;
    config.fitsContentWidth = true;
    config.isStatusItem = true;
    window_ = std::make_unique<Window>(runtime, config);
    window_->setContent(std::move(label)
                            .padding(Edges::horizontal(), 6)
                            .frame(std::nullopt, menuBarHeight)
                            .accessibilityIdentifier("MenuBarStatusItemButton")
                            .onTapGesture([this] { click(); }));
    window_->orderFront();
    liveItems().push_back(this);
}

MenuBarStatusItem::~MenuBarStatusItem() {
    auto& items = liveItems();
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    window_->close();
}

void MenuBarStatusItem::click() {
    if (onClick_) onClick_();
}

MenuBarStatusItem* MenuBarStatusItem::inWindow(const Window& window) {
    for (auto* item : liveItems())
        if (item->window_.get() == &window) return item;
    return nullptr;
}

}  // namespace dravel
