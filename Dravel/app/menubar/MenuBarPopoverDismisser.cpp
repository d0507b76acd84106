#include "Dravel/app/menubar/MenuBarPopoverDismisser.h"

#include "Dravel/app/menubar/MenuBarStatusItem.h"
#include "Platform/ui/UIRuntime.h"

namespace dravel {

using namespace platform::ui;

MenuBarPopoverDismisser::MenuBarPopoverDismisser(UIRuntime& runtime) : runtime_(runtime) {
    windowEvents_ = runtime_.windows().events().subscribe([this](const WindowEvent& e) {
        if (e.window == hostWindow_ &&
            (e.kind == WindowEvent::Kind::destroyed || e.kind == WindowEvent::Kind::closed))
            hostWindow_ = nullptr;
    });
}

void MenuBarPopoverDismisser::bind(Window& window) { hostWindow_ = &window; }

void MenuBarPopoverDismisser::dismiss() {
    if (hostWindow_) hostWindow_->resignKey();
    if (hostWindow_) hostWindow_->orderOut();
    unhighlightStatusItemButton();
}

void MenuBarPopoverDismisser::unhighlightStatusItemButton() {
    for (Window* w : runtime_.windows().all()) {
        if (auto* item = MenuBarStatusItem::inWindow(*w)) {
            item->isHighlighted().set(false);
            return;
        }
    }
}

MenuBarPresentationTracker::MenuBarPresentationTracker(UIRuntime& runtime, std::function<void()> onPresent)
    : runtime_(runtime), onPresent_(std::move(onPresent)) {}

void MenuBarPresentationTracker::observe(Window* window) {
    if (window != observedWindow_) {
        observer_.cancel();
        observedWindow_ = window;
        if (window) {
            observer_ = runtime_.windows().events().subscribe([this](const WindowEvent& e) {
                if (e.window != observedWindow_) return;
                switch (e.kind) {
                case WindowEvent::Kind::becameKey:
                case WindowEvent::Kind::orderedIn: notifyIfPresented(); break;
                case WindowEvent::Kind::closed:
                case WindowEvent::Kind::destroyed:
                    observedWindow_ = nullptr;
                    break;
                default: break;
                }
            });
        }
    }
    notifyIfPresented();
}

void MenuBarPresentationTracker::notifyIfPresented() {
    if (observedWindow_ && observedWindow_->isVisible() && onPresent_) onPresent_();
}

}  // namespace dravel
