#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Node.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace dravel {

// The program's item in the system menu bar: a borderless panel at the
// status-bar level along the top edge of the screen, hosting the status
// label, with a button whose highlight shows while its window is open.
class MenuBarStatusItem {
public:
    static constexpr double menuBarHeight = 24;

    MenuBarStatusItem(platform::ui::UIRuntime& runtime, platform::ui::Node label, std::function<void()> onClick);
    ~MenuBarStatusItem();
    MenuBarStatusItem(const MenuBarStatusItem&) = delete;
    MenuBarStatusItem& operator=(const MenuBarStatusItem&) = delete;

    platform::ui::Window& window() { return *window_; }
    platform::Published<bool>& isHighlighted() { return highlighted_; }
    void click();

    // The status item whose button lives in `window`, if any (the search a
    // dismisser makes through the application's windows).
    static MenuBarStatusItem* inWindow(const platform::ui::Window& window);

private:
    std::unique_ptr<platform::ui::Window> window_;
    platform::Published<bool> highlighted_{false};
    std::function<void()> onClick_;
};

}  // namespace dravel
