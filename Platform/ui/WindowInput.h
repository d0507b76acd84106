#pragma once

// Pointer and keyboard input of one window, as a desktop delivers it: at
// points of the window's frame (top-left origin, y down, points, title bar
// included). The pointer hovers, presses, drags and scrolls the views under
// it; keys go to the text field that a click focused, and keys with a
// modifier to the window's key equivalents. Each view is reached the way the
// inspector reaches it (a click, a toggle, a typed character, a hover), so a
// person's click does what a test's click does. The title bar's buttons close
// and miniaturise the window; a press elsewhere on it starts a window drag,
// which the backend carries out. Main thread.

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class Window;

struct KeyPress {
    enum class Special { none, backspace, enter, escape, tab };
    Special special = Special::none;
    // The text the key produces (after compose), if any.
    std::string text;
    // The key's character without modifiers, for key equivalents ("q").
    std::string key;
    // KeyModifier flags.
    unsigned modifiers = 0;
};

class WindowInput {
public:
    enum class Button { primary, secondary };
    // What the backend should do after a press.
    enum class Outcome { handled, startWindowDrag, ignored };

    explicit WindowInput(Window& window) : window_(window) {}

    Outcome pointerPressed(Point point, Button button = Button::primary);
    void pointerMoved(Point point);
    void pointerReleased(Point point);
    // The pointer left the window: nothing is hovered any more.
    void pointerLeft();
    // A wheel or touchpad scroll by `delta` points (positive y: content moves up).
    void scrolled(Point point, Point delta);
    // True when a field or a key equivalent took the key.
    bool keyPressed(const KeyPress& key);

    // The node a click focused for typing (its identity), if any.
    std::optional<std::uint64_t> focusedField() const { return focused_; }
    // The view identities under `point`, innermost first (empty outside the content).
    std::vector<std::uint64_t> nodesAt(Point point) const;

private:
    Point contentPoint(Point framePoint) const;
    void setHovered(std::vector<std::uint64_t> chain);
    void dragSlider(std::uint64_t slider, Point point);
    void settle() const;

    Window& window_;
    std::vector<std::uint64_t> hovered_;
    std::optional<std::uint64_t> pressed_;
    std::optional<std::uint64_t> draggedSlider_;
    std::optional<std::uint64_t> focused_;
};

}  // namespace dravel::platform::ui
