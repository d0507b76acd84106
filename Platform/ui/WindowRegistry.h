#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Style.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel::platform::ui {

class Window;

// One screen that windows are placed on: its frame and the part of it that
// windows may use (below the menu bar, beside a Dock), in window-frame
// coordinates.
struct WindowScreen {
    Rect frame;
    Rect visibleFrame;
    friend bool operator==(const WindowScreen&, const WindowScreen&) = default;
};

struct WindowEvent {
    // `alphaChanged`: the window's opacity changed (a fade), nothing else.
    enum class Kind { created, orderedIn, orderedOut, reordered, becameKey, resignedKey, becameMain, moved, closed,
                      contentChanged, destroyed, alphaChanged };
    Kind kind;
    Window* window;
    std::uint64_t windowNumber;
};

// Every window of the process, in front-to-back order, with key and main
// status. The simulated desktop attaches here (window lists, click-away,
// captures); tests read it.
class WindowRegistry {
public:
    // All windows, visible or not, in creation order.
    const std::vector<Window*>& all() const { return all_; }
    // Visible windows, front to back (higher level first, then most recently ordered).
    std::vector<Window*> orderedWindows() const;
    Window* keyWindow() const { return key_; }
    Window* mainWindow() const { return main_; }
    Window* find(std::uint64_t windowNumber) const;
    // The frontmost visible window at a screen point (y up), if any.
    Window* windowAt(Point screenPoint) const;

    // The primary screen, in the same coordinates as window frames.
    Rect screenFrame() const { return screen_; }
    void setScreenFrame(Rect frame) { screen_ = frame; }
    // The part of the primary screen that windows may use: below the menu
    // bar unless another frame was set (a Dock, a smaller screen).
    static constexpr double menuBarHeight = 24;
    Rect visibleFrame() const {
        return visible_ ? *visible_
                        : Rect(screen_.minX(), screen_.minY(), screen_.width(), screen_.height() - menuBarHeight);
    }
    void setVisibleFrame(std::optional<Rect> frame) { visible_ = frame; }
    // Every screen: the primary first, then the others in the order set.
    std::vector<WindowScreen> screens() const;
    void setOtherScreens(std::vector<WindowScreen> screens) { others_ = std::move(screens); }
    // The screen that holds the largest part of `frame`; none when the frame
    // lies on no screen.
    std::optional<WindowScreen> screenHolding(Rect frame) const;
    // The screen of the key window, else the primary one.
    WindowScreen mainScreen() const;

    PassthroughSubject<WindowEvent>& events() { return events_; }

private:
    friend class Window;
    void add(Window* w);
    void remove(Window* w);
    void bringToFront(Window* w);
    void sendToBack(Window* w);
    void setKey(Window* w);
    void setMain(Window* w);
    void emit(WindowEvent::Kind kind, Window* w);

    std::vector<Window*> all_;
    std::vector<Window*> order_;  // visible, front first within the stacking order of orderFront calls
    Window* key_ = nullptr;
    Window* main_ = nullptr;
    Rect screen_{0, 0, 1440, 900};
    std::optional<Rect> visible_;
    std::vector<WindowScreen> others_;
    std::uint64_t nextNumber_ = 1;
    PassthroughSubject<WindowEvent> events_;
};

}  // namespace dravel::platform::ui
