#pragma once

// The list that a menu or a menu-style picker pops up: a popover window
// just below the control (above it where the screen ends below), at least
// as wide as the control, listing its choices with the picker's current one
// checked and focused. Choosing one (a click; or Return or Space after the
// arrow keys moved to it) picks it or runs it and closes the list; Escape,
// a click elsewhere and the keyboard leaving close it without choosing, and
// the keyboard goes back to the control's window. A choice acts only while
// the control is still the one the list was opened for. Main thread.

#include "Platform/runloop/Published.h"

#include <cstdint>
#include <memory>

namespace dravel::platform::ui {

class PopoverWatch;
class Window;

class PopUpMenu {
public:
    // Opens the list of `control`, a menu or picker of `owner`'s views; none
    // when it offers nothing to choose.
    static std::unique_ptr<PopUpMenu> open(Window& owner, std::uint64_t control);
    ~PopUpMenu();
    PopUpMenu(const PopUpMenu&) = delete;
    PopUpMenu& operator=(const PopUpMenu&) = delete;

    Window& window() const { return *window_; }
    std::uint64_t control() const { return control_; }
    bool isOpen() const;
    // Closes the list without choosing.
    void close();

private:
    PopUpMenu(Window& owner, std::uint64_t control);

    Window& owner_;
    std::uint64_t control_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<PopoverWatch> watch_;
    Subscription cancel_;
    Subscription ownerClosed_;
};

}  // namespace dravel::platform::ui
