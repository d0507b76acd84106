#pragma once

// The borderless panel that never becomes the key or the main window, used
// for everything floated over other applications; the screen a rectangle
// belongs to; and the click-away monitor that reports clicks outside a
// panel. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/screens/Screens.h"
#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

namespace dravel {

using platform::Rect;

class NonActivatingPanel : public platform::ui::Window {
public:
    NonActivatingPanel(platform::ui::UIRuntime& runtime, Rect contentRect,
                       unsigned styleMask = platform::ui::WindowStyle::nonactivatingPanel);
    // Collection behaviour bits (joins all spaces 1, ignores cycle 64,
    // full-screen auxiliary 256): informational on this desktop.
    unsigned collectionBehavior = 0;
    bool hasShadow = false;
    bool isOpaque = false;
    bool releasedWhenClosed = false;
};

// One screen with the part of it that windows may use (without the menu
// bar, docks and panels).
struct DisplayScreen {
    Rect frame;
    Rect visibleFrame;
    friend bool operator==(const DisplayScreen&, const DisplayScreen&) = default;
};

// The screens in the system's order with their visible frames as the
// desktop reports them (a screen that reports none is usable whole).
std::vector<DisplayScreen> displayScreens(const platform::ScreenList& screens);

// The first screen whose visible frame holds the rectangle's centre (a
// point on a minimum edge is inside, on a maximum edge outside), else the
// first whose frame intersects the rectangle, else none.
std::optional<DisplayScreen> screenContaining(const std::vector<DisplayScreen>& screens, const Rect& rect);

// Reports left and right mouse-downs outside a panel: every click delivered
// to another application, and clicks in this application's other windows.
// Never swallows a click. Owners call stop() before dropping it.
class ClickAwayMonitor {
public:
    ClickAwayMonitor(platform::ui::MouseEventMonitors& monitors, std::weak_ptr<platform::ui::Window> panel,
                     std::function<void()> onClickOutside);
    ~ClickAwayMonitor() = default;
    void stop();
    bool isInstalled() const { return globalMonitor_.has_value() || localMonitor_.has_value(); }

private:
    platform::ui::MouseEventMonitors& monitors_;
    std::optional<platform::ui::MouseEventMonitors::Token> globalMonitor_;
    std::optional<platform::ui::MouseEventMonitors::Token> localMonitor_;
};

}  // namespace dravel
