#pragma once

// The keyboard in one window, as a desktop's windows answer it. Tab and
// Shift-Tab move the focus through the window's controls in reading order,
// with a ring around the focused one, scrolling it into view; Space presses
// the focused button, flips its toggle or opens its menu; Return submits the
// focused field, presses the focused button, or else the window's default
// button; the arrow keys choose within the focused picker, list or slider
// and move the focus elsewhere; Escape presses the window's cancel button or
// asks the window to go (a sheet closes, a popover goes); typed text goes to
// the focused field. A view that moves the focus itself (KeyboardFocus)
// moves it here too. Main thread.

#include "Platform/runloop/Published.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace dravel::platform::ui {

class Window;
struct KeyPress;
struct Node;

class KeyboardNavigation {
public:
    // `openMenu` pops up the list of a menu or menu-style picker.
    KeyboardNavigation(Window& window, std::function<void(std::uint64_t control)> openMenu);
    ~KeyboardNavigation();
    KeyboardNavigation(const KeyboardNavigation&) = delete;
    KeyboardNavigation& operator=(const KeyboardNavigation&) = delete;

    // True when the window used the key (keys with Command or Control are
    // the key equivalents' business, not this).
    bool keyPressed(const KeyPress& key);
    // Moves the focus to `control` (none: to no control), with its ring
    // shown or not.
    void focus(std::optional<std::uint64_t> control, bool ringVisible);
    std::optional<std::uint64_t> focused() const;
    // Moves the focus to the next control in reading order (or the
    // previous), round from the last to the first; false when the window
    // has none.
    bool moveFocus(bool forward);
    // Selects the whole text of the focused field (Select All); false when
    // no text field has the focus.
    bool selectAll();

private:
    bool activate(std::uint64_t control);
    bool step(std::uint64_t control, const Node& n, int direction, bool toEnd);
    bool pressButtonWithShortcut(const char* key);
    bool pressDefaultButton();
    bool erase(const Node& field);
    void scrollIntoView(std::uint64_t control);
    void adoptViewFocus(const std::optional<std::string>& identifier);
    // The focus ring shows once the keyboard works the focused control.
    void showRing();

    Window& window_;
    std::function<void(std::uint64_t)> openMenu_;
    Subscription viewFocus_;
    Subscription contentChanges_;
    // A field a view gave the focus before it was in the window's tree (a
    // pane that focuses its field as it first shows): it takes the focus
    // once the window's content has it.
    std::optional<std::string> pendingViewFocus_;
    // The controls either side of the focused one when it took the focus
    // (identity and fingerprint): a Tab after the focused control went away
    // goes on from its neighbour while that is still there, and from the
    // start of the order when the whole content changed (a new page).
    struct Neighbour {
        std::uint64_t identity = 0;
        std::uint64_t fingerprint = 0;
    };
    std::optional<Neighbour> before_, after_;
    bool syncing_ = false;
};

}  // namespace dravel::platform::ui
