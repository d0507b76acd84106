#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>

namespace dravel {

// Closes the menu-bar window on the program's own request ("Settings",
// "Open Keyboard Settings"). It learns its window when the content is bound
// to one and forgets it when that window goes away, so it never touches a
// window after its release.
class MenuBarPopoverDismisser {
public:
    explicit MenuBarPopoverDismisser(platform::ui::UIRuntime& runtime);

    platform::ui::Window* hostWindow() const { return hostWindow_; }
    // Runs each time the content is bound to a window.
    void bind(platform::ui::Window& window);
    // Resigns key and orders out the bound window, then un-highlights the
    // status item's button.
    void dismiss();

private:
    void unhighlightStatusItemButton();

    platform::ui::UIRuntime& runtime_;
    platform::ui::Window* hostWindow_ = nullptr;
    platform::Subscription windowEvents_;
};

// Reports each presentation of the window that hosts the menu-bar content:
// when the content enters a window that is visible, when that window becomes
// key and when it is ordered in. Observes one window at a time; a later bind
// to another window drops the old observation first.
class MenuBarPresentationTracker {
public:
    MenuBarPresentationTracker(platform::ui::UIRuntime& runtime, std::function<void()> onPresent);

    void setOnPresent(std::function<void()> onPresent) { onPresent_ = std::move(onPresent); }
    void observe(platform::ui::Window* window);
    platform::ui::Window* observedWindow() const { return observedWindow_; }

private:
    void notifyIfPresented();

    platform::ui::UIRuntime& runtime_;
    std::function<void()> onPresent_;
    platform::ui::Window* observedWindow_ = nullptr;
    platform::Subscription observer_;
};

}  // namespace dravel
