#pragma once

// Pointer and keyboard input of one window, as a desktop delivers it: at
// points of the window's frame (top-left origin, y down, points, title bar
// included). The pointer hovers, presses, drags and scrolls the views under
// it (HitTest): a click acts on the control it began and ended on, and only
// while that is still the same control; a press on a text field or another
// control gives it the keyboard focus. Keys with Command or Control go to
// the window's key equivalents, the others to its keyboard navigation (Tab,
// Return, Space, the arrows, Escape, typing). Menus and menu-style pickers
// pop up their lists (PopUpMenu). While a sheet of the window shows, the
// window takes no input: the sheet has it. The title bar's buttons close and
// miniaturise the window; a press elsewhere on it starts a window drag,
// which the backend carries out. Main thread.

#include "Platform/foundation/Geometry.h"
#include "Platform/ui/KeyboardNavigation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class PopUpMenu;
class Window;

struct KeyPress {
    enum class Special { none, backspace, enter, escape, tab, left, right, up, down, home, end };
    Special special = Special::none;
    // The text the key produces (after compose), if any.
    std::string text;
    // The key's character without modifiers, for key equivalents ("q").
    std::string key;
    // KeyModifier flags.
    unsigned modifiers = 0;
    // The physical key as the shortcuts name keys (its virtual key code),
    // where the desktop knows it.
    std::optional<std::uint16_t> keyCode;
};

class WindowInput {
public:
    enum class Button { primary, secondary };
    // What the backend should do after a press.
    enum class Outcome { handled, startWindowDrag, ignored };

    explicit WindowInput(Window& window);
    ~WindowInput();
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    Outcome pointerPressed(Point point, Button button = Button::primary);
    void pointerMoved(Point point);
    void pointerReleased(Point point);
    // The pointer left the window: nothing is hovered any more.
    void pointerLeft();
    // A wheel or touchpad scroll by `delta` points (positive y: content moves up).
    void scrolled(Point point, Point delta);
    // True when the window used the key.
    bool keyPressed(const KeyPress& key);

    // The control with the keyboard focus (its identity), if any.
    std::optional<std::uint64_t> focusedControl() const { return navigation_.focused(); }
    KeyboardNavigation& navigation() { return navigation_; }
    // The list a menu or picker of the window popped up, while it is open.
    PopUpMenu* openMenu() const;
    // The view identities under `point`, innermost first (empty outside the content).
    std::vector<std::uint64_t> nodesAt(Point point) const;

private:
    // What a press began on: the control that will act if the release
    // ends on it too, checked to be the same control then.
    struct Press {
        std::uint64_t target = 0;       // what the click acts on (walking up from it)
        std::uint64_t control = 0;      // the control that reacts
        std::uint64_t fingerprint = 0;  // of the control when pressed
        std::optional<std::size_t> option;  // a segment or radio row of a picker
        bool popsUp = false;                // a menu or menu-style picker
    };

    Point contentPoint(Point framePoint) const;
    bool blockedBySheet();
    void setHovered(std::vector<std::uint64_t> chain);
    void dragSlider(std::uint64_t slider, Point point);
    void popUp(std::uint64_t control);
    void settle() const;

    Window& window_;
    KeyboardNavigation navigation_;
    std::unique_ptr<PopUpMenu> menu_;
    std::vector<std::uint64_t> hovered_;
    std::optional<Press> pressed_;
    std::optional<std::uint64_t> draggedSlider_;
};

}  // namespace dravel::platform::ui
