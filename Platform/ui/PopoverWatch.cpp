#include "Platform/ui/PopoverWatch.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

namespace dravel::platform::ui {

PopoverWatch::PopoverWatch(UIRuntime& runtime, Window& popover) : runtime_(runtime), popover_(popover) {
    MouseEventMonitors& monitors = runtime_.mouseEventMonitors();
    global_ = monitors.addGlobalMonitor([this](const MouseDownEvent&) {
        if (popover_.isVisible()) popover_.cancelOperation(CancelReason::clickedOutside);
    });
    local_ = monitors.addLocalMonitor([this](const MouseDownEvent& event) {
        if (popover_.isVisible() && !belongs(event.window)) popover_.cancelOperation(CancelReason::clickedOutside);
        return event;
    });
    windowEvents_ = runtime_.windows().events().subscribe([this](const WindowEvent& event) {
        if (!popover_.isVisible()) return;
        using Kind = WindowEvent::Kind;
        if (event.window == &popover_ && event.kind == Kind::resignedKey) {
            // The window taking the keyboard is known once the change is over.
            runtime_.runLoop().post(lifetime_, [this] { keyMayHaveLeft(); });
        } else if (event.window && event.window == popover_.popoverOwner() &&
                   (event.kind == Kind::orderedOut || event.kind == Kind::closed || event.kind == Kind::destroyed)) {
            popover_.setPopoverOwner(nullptr);
            popover_.cancelOperation(CancelReason::ownerWent);
        }
    });
}

PopoverWatch::~PopoverWatch() {
    runtime_.mouseEventMonitors().removeMonitor(global_);
    runtime_.mouseEventMonitors().removeMonitor(local_);
}

bool PopoverWatch::belongs(const Window* window) const {
    for (int depth = 0; window && depth < 8; ++depth) {
        if (window == &popover_) return true;
        window = window->popoverOwner();
    }
    return false;
}

void PopoverWatch::keyMayHaveLeft() {
    if (!popover_.isVisible() || popover_.isKey()) return;
    if (belongs(runtime_.windows().keyWindow())) return;
    popover_.cancelOperation(CancelReason::focusLeft);
}

}  // namespace dravel::platform::ui
