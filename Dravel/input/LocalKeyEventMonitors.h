#pragma once

#include "Dravel/settings/ShortcutBinding.h"
#include "Platform/events/Events.h"

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {
class UIRuntime;
class Window;
}  // namespace dravel::platform::ui

namespace dravel {

// A key event delivered to this application's own windows.
struct LocalKeyEvent {
    enum class Type { keyDown, flagsChanged };
    Type type = Type::keyDown;
    std::uint16_t keyCode = 0;
    platform::EventFlags modifierFlags = 0;
    bool isARepeat = false;
    double timestamp = 0;                                 // seconds
    std::optional<std::string> characters;                // with modifiers applied
    std::optional<std::string> charactersIgnoringModifiers;
};

// The application's local key-event monitors: each handler sees the event
// before the windows and returns it to pass it on, or none to swallow it.
// The window layer (or a test) delivers events with `dispatch`.
class LocalKeyEventMonitors {
public:
    using Token = std::uint64_t;
    using Handler = std::function<std::optional<LocalKeyEvent>(const LocalKeyEvent&)>;

    Token addLocalMonitor(Handler handler);
    void removeMonitor(Token token);
    std::size_t monitorCount() const { return monitors_.size(); }
    // Returns the event as it reaches the window, or none when swallowed.
    std::optional<LocalKeyEvent> dispatch(const LocalKeyEvent& event);

private:
    std::vector<std::pair<Token, Handler>> monitors_;
    Token next_ = 1;
};

// The keys the desktop delivers to one window (the one `window` names at the
// time of the key), passed through `monitors` before the window takes them,
// for as long as the bridge lives: what a key recorder swallows never
// reaches the window's controls.
class WindowKeyBridge {
public:
    WindowKeyBridge(platform::ui::UIRuntime& ui, std::function<const platform::ui::Window*()> window,
                    LocalKeyEventMonitors& monitors);
    ~WindowKeyBridge();
    WindowKeyBridge(const WindowKeyBridge&) = delete;
    WindowKeyBridge& operator=(const WindowKeyBridge&) = delete;

private:
    platform::ui::UIRuntime& ui_;
    std::uint64_t token_ = 0;
};

}  // namespace dravel
