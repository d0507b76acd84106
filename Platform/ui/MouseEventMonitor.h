#pragma once

// Mouse-down monitors, as the click-away logic of floating panels needs
// them: global monitors see clicks delivered to other applications, local
// monitors see clicks delivered to this application's windows (with the
// window they land in) and pass the event on. The simulated desktop (or a
// test) reports each click with `mouseDown`. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Platform/foundation/Geometry.h"

namespace dravel::platform::ui {

class Window;
class WindowRegistry;

struct MouseDownEvent {
    enum class Button { left, right };
    Button button = Button::left;
    Point location;              // screen coordinates, y up
    Window* window = nullptr;    // this application's window under the click, if any
};

class MouseEventMonitors {
public:
    using Token = std::uint64_t;
    explicit MouseEventMonitors(WindowRegistry& windows) : windows_(windows) {}

    Token addGlobalMonitor(std::function<void(const MouseDownEvent&)> handler);
    // The handler returns the event to pass on.
    Token addLocalMonitor(std::function<MouseDownEvent(const MouseDownEvent&)> handler);
    void removeMonitor(Token token);
    std::size_t monitorCount() const { return monitors_.size(); }

    // A click at a screen point: local monitors when one of this
    // application's visible windows that takes the mouse lies under it,
    // global monitors otherwise.
    void mouseDown(Point location, MouseDownEvent::Button button = MouseDownEvent::Button::left);

private:
    struct Monitor {
        Token token = 0;
        bool local = false;
        std::function<void(const MouseDownEvent&)> global;
        std::function<MouseDownEvent(const MouseDownEvent&)> localHandler;
    };
    WindowRegistry& windows_;
    std::vector<Monitor> monitors_;
    Token next_ = 1;
};

}  // namespace dravel::platform::ui
