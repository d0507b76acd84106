#pragma once

// Asks a popover (or a pop-up menu) to go when the person turns elsewhere:
// a click outside it and the windows that belong to it, the keyboard focus
// moving to a window that is not one of its own, and its owner going away.
// Each comes to the popover's cancelOperation() with its reason, where
// Escape comes too, so that whoever shows the popover dismisses it one way.
// The watch lives as long as the popover may show. Main thread.

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/MouseEventMonitor.h"

namespace dravel::platform::ui {

class UIRuntime;
class Window;

class PopoverWatch {
public:
    PopoverWatch(UIRuntime& runtime, Window& popover);
    ~PopoverWatch();
    PopoverWatch(const PopoverWatch&) = delete;
    PopoverWatch& operator=(const PopoverWatch&) = delete;

    // Whether `window` is the popover or belongs to it (a pop-up menu it opened).
    bool belongs(const Window* window) const;

private:
    void keyMayHaveLeft();

    UIRuntime& runtime_;
    Window& popover_;
    MouseEventMonitors::Token global_ = 0;
    MouseEventMonitors::Token local_ = 0;
    Subscription windowEvents_;
    Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::platform::ui
